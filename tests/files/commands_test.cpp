/*
 * Drives the fs_read, fs_write and fs_tree commands through the test app's dispatcher on temporary
 * project folders, checking each reply's ok flag and message. fs_read is held to a 2,000,000-byte
 * limit, to text-only content and to the project root. fs_write must create folders, keep a file's
 * mode, write through links that stay inside, refuse links that leave, and honour an optional
 * expected text that has to match what is on disk. fs_tree is checked for its order, skipped
 * folders, depth and entry limits, the optional cut flag, and links it must not enter;
 * walk_project_tree is also called directly with a small budget.
 */
#include "files/commands.h"
#include "files/editor.h"

#include <sys/stat.h>

#include <optional>

#include <gtest/gtest.h>

#include "files/tree.h"
#include "support/app_fixture.h"

namespace zorv::files {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The arguments every fs command here takes: the project root and a path relative to it.
Json args(const fs::path& project, std::string path) {
  return {{"projectPath", project.string()}, {"path", std::move(path)}};
}

TEST(FsRead, ReadsTextAndRefusesWhatItMust) {
  AppFixture app;
  TempDir dir;
  const auto p = dir / "proj";
  // A non-ASCII letter and a CRLF ending must come back unchanged.
  write_file(p / "ok.txt", "héllo\r\n");
  // Exactly 2,000,000 bytes is still read; one byte more is refused below.
  write_file(p / "exact.txt", std::string(2'000'000, 'a'));
  write_file(p / "big.txt", std::string(2'000'001, 'a'));
  // High bytes that make the content count as not text.
  write_file(p / "bin.dat", "a\xff\xfe");
  fs::create_directories(p / "folder");
  ASSERT_EQ(::mkfifo((p / "pipe").c_str(), 0600), 0);  // opening it to read would wait for a writer
  // A file beside the project, reached below as ../x.
  write_file(dir / "x", "outside");

  Reply ok = app.call("fs_read", args(p, "ok.txt"));
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.value, "héllo\r\n");
  EXPECT_EQ(app.call("fs_read", args(p, "exact.txt")).value.get<std::string>().size(), 2'000'000u);

  struct Case {
    std::string path;
    std::string message;
  };
  // A folder and a FIFO are refused with the binary message too; a missing file gives the OS text
  // for ENOENT.
  for (const Case& c : {Case{"big.txt", "File too large to open in the editor (>2 MB)."},
                        Case{"bin.dat", "This file isn't a text file (binary)."},
                        Case{"folder", "This file isn't a text file (binary)."},
                        Case{"pipe", "This file isn't a text file (binary)."},
                        Case{"missing.txt", os_error_text(ENOENT)}, Case{"../x", "path escapes project root"}}) {
    Reply r = app.call("fs_read", args(p, c.path));
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_EQ(r.value, Json({{"message", c.message}})) << c.path;
  }
}

TEST(FsWrite, CreatesFoldersKeepsModeAndStaysInside) {
  AppFixture app;
  TempDir dir;
  const auto p = dir / "proj";
  // The 0750 mode set next must survive the overwrite below.
  write_file(p / "run.sh", "old");
  ::chmod((p / "run.sh").c_str(), 0750);

  Json a = args(p, "new/dir/f.txt");
  a["content"] = "x";
  EXPECT_TRUE(app.call("fs_write", a).ok);
  EXPECT_EQ(read_file(p / "new/dir/f.txt"), "x");

  a = args(p, "run.sh");
  a["content"] = "new";
  EXPECT_TRUE(app.call("fs_write", a).ok);
  EXPECT_EQ(read_file(p / "run.sh"), "new");
  struct stat st{};
  ::stat((p / "run.sh").c_str(), &st);
  // Only permission bits are compared; the file-type bits are masked out.
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  // A dangling link pointing out of the project must not become a file out there.
  fs::create_symlink(dir / "escaped.txt", p / "evil");
  a = args(p, "evil");
  a["content"] = "pwn";
  Reply r = app.call("fs_write", a);
  EXPECT_FALSE(r.ok);
  // The refusal wrote nothing at the link's target either.
  EXPECT_FALSE(fs::exists(dir / "escaped.txt"));

  // A link inside the project is written through; the link stays a link.
  fs::create_symlink(p / "run.sh", p / "alias");
  a = args(p, "alias");
  a["content"] = "via link";
  EXPECT_TRUE(app.call("fs_write", a).ok);
  EXPECT_TRUE(fs::is_symlink(p / "alias"));
  EXPECT_EQ(read_file(p / "run.sh"), "via link");

  // Only the target and nothing else is in the folder afterwards: no temporary files left.
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(p)) ++n;
  EXPECT_EQ(n, 4u);  // run.sh, new, evil, alias
}

// A save that names the text it replaces writes only while the file still holds that text, so a change
// made since its read (by the agent, a formatter) is never overwritten without a word.
TEST(FsWrite, WithTheExpectedTextWritesOnlyOverThatText) {
  AppFixture app;
  TempDir dir;
  const auto p = dir / "proj";
  struct Case {
    std::string name;
    std::optional<std::string> on_disk;  // none: no such file
    std::string expected;
    bool writes;
  };
  // Only an exact match writes. A longer text, a prefix of the expected text and a missing file
  // are all refused, while an empty file with an empty expected text counts as a match.
  for (const Case& c : {Case{"the text expected", "read\n", "read\n", true},
                        Case{"another text", "agent\n", "read\n", false},
                        Case{"the expected text and more", "read\nmore\n", "read\n", false},
                        Case{"a part of the expected text", "re", "read\n", false},
                        Case{"no file any more", std::nullopt, "read\n", false},
                        Case{"an empty file, as expected", "", "", true}}) {
    SCOPED_TRACE(c.name);
    const auto f = p / "lib/a.dart";
    // Each case starts with no file, then writes the state it names.
    fs::remove(f);
    if (c.on_disk) write_file(f, *c.on_disk);
    Json a = args(p, "lib/a.dart");
    a["content"] = "mine\n";
    a["expected"] = c.expected;
    const Reply r = app.call("fs_write", a);
    EXPECT_EQ(r.ok, c.writes) << r.value.dump();
    if (c.writes) {
      EXPECT_EQ(read_file(f), "mine\n");
      continue;
    }
    EXPECT_EQ(r.value, Json({{"message", std::string(kChangedOnDisk)}}));
    // A refused write leaves the disk as it was, including having no file at all.
    if (c.on_disk) EXPECT_EQ(read_file(f), *c.on_disk);
    else EXPECT_FALSE(fs::exists(f));
  }
}

class FsTree : public ::testing::Test {
 protected:
  // Calls fs_tree and returns its root node, recording a failure if the reply is not ok.
  Json tree(const fs::path& p) {
    Reply r = app.call("fs_tree", {{"projectPath", p.string()}});
    EXPECT_TRUE(r.ok) << r.value.dump();
    return r.value;
  }
  // Lists a node's children by name, in the order given, with folders marked by a trailing slash.
  static std::vector<std::string> names(const Json& node) {
    std::vector<std::string> out;
    for (const auto& c : node["children"]) out.push_back(c["name"].get<std::string>() + (c["dir"].get<bool>() ? "/" : ""));
    return out;
  }
  AppFixture app;
  TempDir dir;
};

TEST_F(FsTree, SkipsSortsAndListsDotFiles) {
  const auto p = dir / "proj";
  for (auto f : {"cherry", "apple", "Banana", "build", ".env", ".gitignore"}) write_file(p / f, "");
  for (auto d : {"Build", "build", ".cache", ".git", "node_modules", "Pods", "zeta", "Alpha"}) fs::create_directories(p / "d" / d);
  write_file(p / "Alpha/inner.txt", "");
  Json t = tree(p);
  EXPECT_EQ(t["name"], "proj");
  EXPECT_EQ(t["path"], "");
  // Folders come first, then files, in an order that ignores case. Dot files are listed, and a
  // file named build is kept even though a folder of that name is skipped.
  EXPECT_EQ(names(t), (std::vector<std::string>{"Alpha/", "d/", ".env", ".gitignore", "apple", "Banana", "build", "cherry"}));
  // Under d the skipped folders are gone; Build, which differs only in case, is not skipped.
  EXPECT_EQ(names(t["children"][1]), (std::vector<std::string>{"Alpha/", "Build/", "zeta/"}));
  EXPECT_EQ(t["children"][0]["children"][0]["path"], "Alpha/inner.txt");

  Reply not_dir = app.call("fs_tree", {{"projectPath", (p / "apple").string()}});
  EXPECT_FALSE(not_dir.ok);
  EXPECT_EQ(not_dir.value["message"], "Not a directory: " + (p / "apple").string());
}

TEST_F(FsTree, DepthLimitAndBudget) {
  const auto p = dir / "proj";
  fs::path deep = p;
  // Fourteen nested folders, d0 to d13, with a file in the last.
  for (int i = 0; i < 14; ++i) deep /= "d" + std::to_string(i);
  write_file(deep / "f", "");
  Json node = tree(p);
  int depth = 0;
  while (!node["children"].empty()) {
    node = node["children"][0];
    ++depth;
  }
  EXPECT_EQ(depth, 13);  // d0 … d12: the folder 13 levels down is shown, with no children
  EXPECT_EQ(node["name"], "d12");

  const auto wide = dir / "wide";
  fs::create_directories(wide / "skipme/.git");
  for (int i = 0; i < 30; ++i) write_file(wide / ("f" + std::to_string(i)), "");
  fs::create_directories(wide / "node_modules");
  std::size_t budget = 20;
  // There are more entries than the budget of 20. The walk spends the budget to zero, and the
  // nodes it returns, counted with their direct children, stay within it.
  auto nodes = walk_project_tree(wide, wide, 0, budget);
  EXPECT_EQ(budget, 0u);
  std::size_t seen = 0;
  for (const auto& n : nodes) seen += 1 + n.children.size();
  EXPECT_LE(seen, 20u);
}

// The window asks whether the limits left anything out, so that it can say the tree is incomplete.
TEST_F(FsTree, MarkCutSaysWhetherTheLimitsLeftEntriesOut) {
  const auto small = dir / "small";
  write_file(small / "lib/main.dart", "");
  fs::create_directories(small / ".git/objects");
  // A link back to the root and one leading out to deep; neither is entered, and skipping them,
  // like skipping .git, is not a cut.
  fs::create_symlink(small, small / "lib/loop");
  fs::create_symlink(dir / "deep", small / "out");
  const auto deep = dir / "deep";
  fs::path d = deep;
  for (int i = 0; i < 13; ++i) d /= "d" + std::to_string(i);
  write_file(d / "f", "");
  const auto wide = dir / "wide";
  // 12,000 files in lib, plus lib itself and pubspec.yaml, go past the limit; full's lib and
  // 11,999 files meet it exactly.
  for (int i = 0; i < 12'000; ++i) write_file(wide / "lib" / ("f" + std::to_string(i)), "");
  write_file(wide / "pubspec.yaml", "");
  const auto full = dir / "full";  // exactly as many entries as the budget: none left out
  for (int i = 0; i < 11'999; ++i) write_file(full / "lib" / ("f" + std::to_string(i)), "");

  struct Case {
    fs::path project;
    bool cut;
  };
  for (const auto& [project, cut] : {Case{small, false}, Case{deep, true}, Case{wide, true}, Case{full, false}}) {
    SCOPED_TRACE(project.filename().string());
    Reply plain = app.call("fs_tree", {{"projectPath", project.string()}});
    Reply marked = app.call("fs_tree", {{"projectPath", project.string()}, {"markCut", true}});
    ASSERT_TRUE(plain.ok && marked.ok) << marked.value.dump();
    EXPECT_FALSE(plain.value.contains("cut"));
    EXPECT_EQ(marked.value["cut"], cut);
    marked.value.erase("cut");
    // Apart from cut, the marked reply equals the plain one.
    EXPECT_EQ(marked.value, plain.value);
  }
  // The wide project's root file came after the budget ran out inside lib.
  EXPECT_EQ(names(tree(wide)), (std::vector<std::string>{"lib/"}));

  // out links to deep, which has no entry named nothing, so markCut does not turn the error into a
  // reply.
  Reply not_dir = app.call("fs_tree", {{"projectPath", (small / "out/nothing").string()}, {"markCut", true}});
  EXPECT_FALSE(not_dir.ok);
}

TEST_F(FsTree, LinksOutOfTheRootAndCyclesAreNotEntered) {
  const auto p = dir / "proj";
  write_file(dir / "outside/secret.txt", "");
  write_file(p / "a/f.txt", "");
  fs::create_symlink(dir / "outside", p / "out");
  fs::create_symlink(p, p / "a/back_to_root");
  Json t = tree(p);
  ASSERT_EQ(names(t), (std::vector<std::string>{"a/", "out/"}));
  // The link out is shown as a folder, but its children are not listed.
  EXPECT_TRUE(t["children"][1]["children"].empty());
  const Json& a = t["children"][0];
  ASSERT_EQ(names(a), (std::vector<std::string>{"back_to_root/", "f.txt"}));
  // The link back to the root is likewise shown without children.
  EXPECT_TRUE(a["children"][0]["children"].empty());
}

}  // namespace
}  // namespace zorv::files
