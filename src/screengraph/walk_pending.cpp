// TEMPORARY: see walk_pending.h.
#include "screengraph/walk_pending.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace zorv::screengraph::pending {

namespace fs = std::filesystem;

namespace {

// True when root's path components match the first components of p one for one, so p is root
// itself or lies under it; comparing whole components keeps "/a/bc" from counting as inside
// "/a/b", since "bc" differs from "b".
bool within(const fs::path& root, const fs::path& p) {
  auto r = root.begin();
  auto i = p.begin();
  for (; r != root.end(); ++r, ++i)
    if (i == p.end() || *i != *r) return false;
  return true;
}

// Lists folder, sorts its entries by name and handles each in turn: a folder is walked one level
// deeper, anything else goes to file with its bare name, its path from the walk's root joined with
// "/", and its full path.
void walk_folder(const fs::path& root_real, const fs::path& folder, const std::string& rel, unsigned depth,
                 const WalkPolicy& policy, std::set<fs::path>& visited,
                 const std::function<void(std::string_view, const std::string&, const fs::path&)>& file) {
  // The root is depth 0, so a max_depth of 0 reports only the root's own entries.
  if (depth > policy.max_depth) return;
  std::error_code ec;
  const fs::path real = fs::canonical(folder, ec);
  // A folder reached a second time by its canonical path, for example through a link back to an
  // ancestor, is not walked again; a folder whose canonical path cannot be found is skipped
  // without a report.
  if (ec || !visited.insert(real).second) return;
  std::vector<fs::directory_entry> entries;
  // A listing error ends the loop, and the entries read before it are still walked.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(*it);
  // Sorting makes the order of calls the same on every file system, whatever order it lists in.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
  for (const auto& e : entries) {
    const std::string name = e.path().filename().string();
    const std::string child_rel = rel.empty() ? name : rel + "/" + name;
    std::error_code e2;
    // is_directory follows links, so a link to a folder counts as a folder; when the test fails,
    // is_dir is false and the entry is handed on as a file.
    const bool is_dir = fs::is_directory(e.path(), e2);
    if (policy.skip && policy.skip(name, is_dir)) continue;
    if (is_dir) {
      const fs::path target = fs::canonical(e.path(), e2);
      // A folder whose real location lies outside the root, such as a link leading out, is
      // dropped; the walk goes on with e.path(), not target, so relative paths keep the link's
      // name.
      if (e2 || !within(root_real, target)) continue;
      walk_folder(root_real, e.path(), child_rel, depth + 1, policy, visited, file);
      continue;
    }
    file(name, child_rel, e.path());
  }
}

}  // namespace

// Nothing is reported when the root cannot be resolved, for instance when it does not exist.
void walk(const fs::path& root, const WalkPolicy& policy,
          const std::function<void(std::string_view, const std::string&, const fs::path&)>& file) {
  std::error_code ec;
  const fs::path root_real = fs::canonical(root, ec);
  if (ec) return;
  std::set<fs::path> visited;
  walk_folder(root_real, root, "", 0, policy, visited, file);
}

// False for anything that is not a regular file after links are followed, or whose size or opening
// fails; out is cut to the bytes fread returned, so a file that shrank after its size was taken
// comes back shorter, and one that grew is cut to the earlier size.
bool read_regular_file_into(const fs::path& path, std::string& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const auto size = fs::file_size(path, ec);
  if (ec) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // With no stdio buffer, the single fread of the whole size reads straight into out.
  std::setvbuf(f, nullptr, _IONBF, 0);
  out.resize(size);
  out.resize(std::fread(out.data(), 1, size, f));
  std::fclose(f);
  return true;
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  // A path with an embedded NUL is refused before it reaches the file system, where its C string
  // would end early; any error reads as not a folder.
  return path.find('\0') == std::string::npos && fs::is_directory(path, ec);
}

// The .zorv folder and its parents are made first; a failure there is not reported by itself but
// makes the open fail, which returns "cannot write"; an existing file is truncated.
Status write_zorv_file(std::string_view project_path, std::string_view name, std::string_view bytes) {
  const fs::path folder = fs::path(std::string(project_path)) / ".zorv";
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ofstream out(folder / std::string(name), std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot write");
  out << bytes;
  return {};
}

// A missing file gives none rather than an error; a folder, and any other file that cannot be read
// whole, give fixed texts in the form of system error messages.
Result<std::optional<std::string>> read_zorv_file(std::string_view project_path, std::string_view name) {
  const fs::path file = fs::path(std::string(project_path)) / ".zorv" / std::string(name);
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  if (fs::is_directory(file, ec)) return fail("Is a directory (os error 21)");
  std::string bytes;
  if (!read_regular_file_into(file, bytes)) return fail("Invalid argument (os error 22)");
  return bytes;
}

}  // namespace zorv::screengraph::pending
