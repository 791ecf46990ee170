#include "test_agent/project_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/utf8.h"
#include "platform/unlink.h"

namespace zorv::test_agent {

namespace fs = std::filesystem;

bool names_nothing(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

std::optional<std::string> read_text_file(const fs::path& file) {
  // Only regular files: opening a named pipe would wait for a writer that may never come.
  std::error_code ec;
  if (names_nothing(file) || !fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::vector<std::string> list_folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void remove_entry(const fs::path& path) { (void)platform::unlink_entry(path); }

}  // namespace zorv::test_agent
