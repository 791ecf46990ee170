#include "platform/ui_files.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/fs.h"

namespace zorv::platform {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kTypes{{
      {"html", "text/html"},         {"htm", "text/html"},          {"js", "text/javascript"},
      {"mjs", "text/javascript"},    {"css", "text/css"},           {"json", "application/json"},
      {"map", "application/json"},   {"svg", "image/svg+xml"},      {"png", "image/png"},
      {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},        {"gif", "image/gif"},
      {"webp", "image/webp"},        {"ico", "image/x-icon"},       {"woff", "font/woff"},
      {"woff2", "font/woff2"},       {"ttf", "font/ttf"},           {"otf", "font/otf"},
      {"wasm", "application/wasm"},  {"txt", "text/plain"},         {"webmanifest", "application/manifest+json"},
  }};
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), ascii_lower);
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

namespace {

// Adds every regular file below `folder` (links are neither entered nor read); an unreadable folder
// or file fails the whole read, so a build never packs half a UI.
Status read_ui_files(const std::filesystem::path& folder, const std::string& rel, std::string_view prefix,
                     std::vector<UiFile>& out) {
  auto entries = list_dir(folder);
  if (!entries) return fail(AppError::io(fmt::format("{}: {}", folder.string(), entries.error().message())));
  for (const DirEntry& e : *entries) {
    if (e.is_link) continue;
    const std::filesystem::path path = folder / e.name;
    const std::string child_rel = rel.empty() ? e.name : rel + "/" + e.name;
    if (e.is_dir) {
      if (auto r = read_ui_files(path, child_rel, prefix, out); !r) return r;
      continue;
    }
    auto info = file_info(path, Links::DontFollow);
    if (!info || info->kind != FileKind::Regular) continue;
    auto bytes = read_regular_file(path);
    if (!bytes) return fail(AppError::io(fmt::format("cannot read {}", path.string())));
    UiFile f;
    f.path = std::string(prefix) + child_rel;
    f.content_type = std::string(content_type_for(f.path));
    f.bytes = std::move(*bytes);
    out.push_back(std::move(f));
  }
  return {};
}

}  // namespace

Result<std::vector<UiFile>> read_ui_folder(const std::filesystem::path& root, std::string_view prefix) {
  std::vector<UiFile> out;
  if (auto r = read_ui_files(root, "", prefix, out); !r) return std::unexpected(r.error());
  std::sort(out.begin(), out.end(), [](const UiFile& a, const UiFile& b) { return a.path < b.path; });
  return out;
}

Result<std::string> deflate_bytes(std::string_view bytes) {
  uLongf len = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(len, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(bytes.data()),
                           static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
  if (rc != Z_OK) return fail(fmt::format("compression failed ({})", rc));
  out.resize(len);
  return out;
}

Result<std::string> inflate_bytes(std::span<const unsigned char> packed, std::size_t size) {
  std::string out(size, '\0');
  uLongf len = static_cast<uLongf>(size);
  // uncompress refuses an empty output buffer, so give it one byte of room for empty files.
  if (size == 0) out.resize(1);
  const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &len, packed.data(), static_cast<uLong>(packed.size()));
  if (rc != Z_OK || len != size) return fail(fmt::format("corrupt embedded UI file ({})", rc));
  out.resize(size);
  return out;
}

const PackedUiFile* find_ui_file(const EmbeddedUi& ui, std::string_view request_path) {
  while (!request_path.empty() && request_path.front() == '/') request_path.remove_prefix(1);
  if (request_path.empty()) request_path = ui.entry;
  for (const auto& f : ui.files)
    if (f.path == request_path) return &f;
  return nullptr;
}

namespace {

std::string cpp_string_literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      out += fmt::format("\\{:03o}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

Result<std::string> packed_ui_source(const std::vector<UiFile>& files, std::string_view entry, bool test_build) {
  if (std::none_of(files.begin(), files.end(), [&](const UiFile& f) { return f.path == entry; }))
    return fail(fmt::format("the UI folder has no {}", entry));
  std::string src = "// Generated at build time from the built UI folder. Do not edit.\n#include \"platform/ui_files.h\"\n\n";
  src += "namespace zorv::platform {\nnamespace {\n\n";
  std::string table;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto packed = deflate_bytes(files[i].bytes);
    if (!packed) return std::unexpected(packed.error());
    src += fmt::format("const unsigned char kFile{}[] = {{", i);
    for (std::size_t j = 0; j < packed->size(); ++j) {
      if (j % 24 == 0) src += "\n";
      src += fmt::format("{},", static_cast<unsigned char>((*packed)[j]));
    }
    src += "\n};\n";
    table += fmt::format("    {{{}, {}, {}u, {{kFile{}, sizeof kFile{}}}}},\n", cpp_string_literal(files[i].path),
                         cpp_string_literal(files[i].content_type), files[i].bytes.size(), i, i);
  }
  src += "\nconst PackedUiFile kFiles[] = {\n" + table + "};\n\n}  // namespace\n\n";
  src += fmt::format(
      "const EmbeddedUi& embedded_ui() {{\n  static const EmbeddedUi ui{{kFiles, {}, {}}};\n  return ui;\n}}\n\n",
      cpp_string_literal(entry), test_build ? "true" : "false");
  src += "}  // namespace zorv::platform\n";
  return src;
}

}  // namespace zorv::platform
