#pragma once
// The built web UI packed into the program: every file stored zlib-compressed with its content type,
// looked up by path and inflated when the web view asks for it.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorv::platform {

// One file as it lies in the UI folder.
struct UiFile {
  std::string path;  // relative, '/'-separated, e.g. "assets/app.js"
  std::string content_type;
  std::string bytes;
};

// One file as the program carries it.
struct PackedUiFile {
  std::string_view path;
  std::string_view content_type;
  std::size_t size = 0;  // bytes once inflated
  std::span<const unsigned char> packed;
};

struct EmbeddedUi {
  std::span<const PackedUiFile> files;
  std::string_view entry;  // the page the window opens, e.g. "index.html"
  // True only in the test build of the window, which also carries pages of the end-to-end test and
  // lets them ask for a test event; never in the program users run.
  bool test_build = false;
};

// The UI packed into this program at build time (generated; linked into the executable).
const EmbeddedUi& embedded_ui();

// By file extension, case-insensitive; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// Every regular file under root (symbolic links are not followed), with prefix put before its path,
// sorted by path.
Result<std::vector<UiFile>> read_ui_folder(const std::filesystem::path& root, std::string_view prefix = "");

Result<std::string> deflate_bytes(std::string_view bytes);
Result<std::string> inflate_bytes(std::span<const unsigned char> packed, std::size_t size);
inline Result<std::string> inflate_file(const PackedUiFile& f) { return inflate_bytes(f.packed, f.size); }

// The file a request path names: a leading '/' is dropped and "" means the entry page. Nothing for
// paths that are not in the table.
const PackedUiFile* find_ui_file(const EmbeddedUi& ui, std::string_view request_path);

// C++ source that defines embedded_ui() for the given files (already read, not yet compressed).
Result<std::string> packed_ui_source(const std::vector<UiFile>& files, std::string_view entry, bool test_build);

}  // namespace zorv::platform
