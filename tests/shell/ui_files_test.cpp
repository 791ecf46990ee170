#include "platform/ui_files.h"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_dir.h"
#include "test_paths.h"

namespace zorv::platform {
namespace {

using testing::TempDir;

std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s + std::string(100000, 'x');
}

TEST(UiFiles, EveryFileRoundTripsByteForByteWithItsContentType) {
  TempDir dir;
  const std::map<std::string, std::pair<std::string, std::string>> files{
      {"index.html", {"<!doctype html><p>hi</p>", "text/html"}},
      {"assets/app-1a2b.js", {"console.log('\xc3\xa9')", "text/javascript"}},
      {"assets/style.CSS", {"body{}", "text/css"}},
      {"assets/logo.png", {all_bytes(), "image/png"}},
      {"fonts/a.woff2", {std::string("\0\1\2", 3), "font/woff2"}},
      {"empty.json", {"", "application/json"}},
      {"deep/er/no-extension", {"x", "application/octet-stream"}},
      {"data.wasm", {"\0asm", "application/wasm"}},
  };
  for (const auto& [path, content] : files) testing::write_file(dir / path, content.first);
  std::filesystem::create_symlink("/etc/hostname", dir / "link.txt");

  auto read = read_ui_folder(dir.path(), "p/");
  ASSERT_TRUE(read) << app_error_display(read.error());
  ASSERT_EQ(read->size(), files.size());  // the symbolic link is not packed
  for (const auto& f : *read) {
    ASSERT_TRUE(f.path.starts_with("p/")) << f.path;
    const auto& [bytes, type] = files.at(f.path.substr(2));
    EXPECT_EQ(f.content_type, type) << f.path;
    auto packed = deflate_bytes(f.bytes);
    ASSERT_TRUE(packed);
    const std::span<const unsigned char> view(reinterpret_cast<const unsigned char*>(packed->data()), packed->size());
    auto back = inflate_bytes(view, f.bytes.size());
    ASSERT_TRUE(back) << f.path;
    EXPECT_EQ(*back, bytes) << f.path;
  }
}

TEST(UiFiles, CorruptOrMisSizedDataIsAnErrorNotGarbage) {
  auto packed = deflate_bytes("hello world");
  ASSERT_TRUE(packed);
  std::span<const unsigned char> view(reinterpret_cast<const unsigned char*>(packed->data()), packed->size());
  EXPECT_FALSE(inflate_bytes(view, 5));
  EXPECT_FALSE(inflate_bytes(view, 50));
  EXPECT_FALSE(inflate_bytes(view.first(view.size() - 3), 11));
}

TEST(UiFiles, PackingNeedsTheEntryPage) {
  std::vector<UiFile> files{{"app.js", "text/javascript", "x"}};
  EXPECT_FALSE(packed_ui_source(files, "index.html", false));
  files.push_back({"index.html", "text/html", "y"});
  auto src = packed_ui_source(files, "index.html", false);
  ASSERT_TRUE(src);
  EXPECT_NE(src->find("\"index.html\""), std::string::npos);
}

// The table built into this program holds exactly the files of ui/dist and icons/, byte for byte.
TEST(UiFiles, TheEmbeddedUiMatchesTheFoldersItWasBuiltFrom) {
  const auto& ui = embedded_ui();
  EXPECT_EQ(ui.entry, "index.html");
  EXPECT_FALSE(ui.test_build);
  auto dist = read_ui_folder(std::filesystem::path(ZORV_SOURCE_DIR) / "ui" / "dist");
  auto icons = read_ui_folder(std::filesystem::path(ZORV_SOURCE_DIR) / "icons", "icons/");
  ASSERT_TRUE(dist && icons);
  dist->insert(dist->end(), icons->begin(), icons->end());
  ASSERT_EQ(ui.files.size(), dist->size());
  for (const auto& f : *dist) {
    const PackedUiFile* packed = find_ui_file(ui, f.path);
    ASSERT_NE(packed, nullptr) << f.path;
    EXPECT_EQ(packed->content_type, f.content_type) << f.path;
    auto bytes = inflate_file(*packed);
    ASSERT_TRUE(bytes) << f.path;
    EXPECT_EQ(*bytes, f.bytes) << f.path;
  }
  for (const char* icon : {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"})
    EXPECT_NE(find_ui_file(ui, icon), nullptr) << icon;
}

TEST(UiFiles, RequestPathsFindFilesAndTheRootIsTheEntry) {
  const auto& ui = embedded_ui();
  ASSERT_NE(find_ui_file(ui, "/"), nullptr);
  EXPECT_EQ(find_ui_file(ui, "/")->path, "index.html");
  EXPECT_EQ(find_ui_file(ui, ""), find_ui_file(ui, "/index.html"));
  EXPECT_NE(find_ui_file(ui, "/app.js"), nullptr);
  EXPECT_EQ(find_ui_file(ui, "/../index.html"), nullptr);
  EXPECT_EQ(find_ui_file(ui, "/missing.js"), nullptr);
  EXPECT_EQ(find_ui_file(ui, "/INDEX.HTML"), nullptr);
}

}  // namespace
}  // namespace zorv::platform
