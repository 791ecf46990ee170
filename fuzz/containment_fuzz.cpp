// The containment check, any path: whatever it accepts leads nowhere outside the project. In a temp
// tree with links in, out, out-and-back, dangling and in cycles, the accepted path is walked as the
// system would walk it (links followed, ".." from where a link really led, a missing component made
// by the writer): once inside the root no step leaves it, nothing is made outside it, and the end is
// inside. When that holds the writer's work is done for real (missing folders created, the file
// opened) and nothing outside the root may have changed.
#include <deque>
#include <fstream>
#include <random>
#include <set>

#include "files/containment.h"
#include "fuzz_check.h"

namespace fs = std::filesystem;
using namespace zorv;
using zorv::fuzz::check;
using zorv::fuzz::shown;

namespace {

bool within(const fs::path& root, const fs::path& p) {
  const std::string& r = root.native();
  const std::string& s = p.native();
  return s == r || (s.starts_with(r) && s.size() > r.size() && s[r.size()] == '/');
}

struct Tree {
  fs::path base;  // canonical
  fs::path root;  // base/proj
  std::vector<fs::path> roots;  // ways of naming the root
  std::set<std::string> initial;

  Tree() {
    std::random_device rd;
    base = fs::temp_directory_path() / ("zorv-fuzz-containment-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(base);
    base = fs::canonical(base);
    root = base / "proj";
    fs::create_directories(root / "lib/src");
    fs::create_directories(base / "outside/sub");
    fs::create_directories(base / "proj2");
    std::ofstream(root / "file.txt") << "x";
    std::ofstream(root / "lib/src/main.dart") << "x";
    std::ofstream(base / "outside/secret.txt") << "x";
    const std::pair<const char*, fs::path> links[] = {
        {"proj/in_link", "lib"},
        {"proj/lib/up", ".."},
        {"proj/self", "."},
        {"proj/file_link", "file.txt"},
        {"proj/out_rel", "../outside"},
        {"proj/out_abs", base / "outside"},
        {"proj/out_file", "../outside/secret.txt"},
        {"proj/back", "../proj/lib"},
        {"proj/sibling", "../proj2"},
        {"proj/dangling_in", "missing_in/deeper"},
        {"proj/dangling_out", "../outside/made_by_link"},
        {"proj/dangling_abs", base / "made_by_abs_link"},
        {"proj/loop_a", "loop_b"},
        {"proj/loop_b", "loop_a"},
        {"proj/lib/src/root_link", "../.."},
        {"outside/to_proj", "../proj"},
        {"proj_link", "proj"},
    };
    for (const auto& [at, target] : links) fs::create_symlink(target, base / at);
    roots = {root, root / "", root / ".", base / "proj_link", root / "lib/..", base / "outside/../proj"};
    initial = listing();
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }

  // Every entry under base, links not followed.
  std::set<std::string> listing() const {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      out.insert(it->path().native());
    return out;
  }

  void restore() const {
    for (const std::string& p : listing()) {
      if (initial.contains(p)) continue;
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  }
};

const Tree& tree() {
  static const Tree t;
  fuzz::before_failure = [] {
    std::error_code ec;
    fs::remove_all(tree().base, ec);
  };
  return t;
}

// Walks an absolute path as the system does and reports the first way it leads out of the root, or
// nothing (also when the walk fails, as an operation on it would: a link loop, a file as a folder).
std::optional<std::string> escape_of(const fs::path& root, const std::string& path) {
  std::deque<std::pair<std::string, bool>> todo;  // component, whether it came from a link's target
  for (const auto& c : fs::path(path).relative_path()) todo.emplace_back(c.native(), false);
  fs::path at = "/";
  int made = 0;  // trailing components of `at` the writer would create
  int links = 0;
  bool entered = false;
  while (!todo.empty()) {
    const auto [c, from_link] = todo.front();
    todo.pop_front();
    if (c.empty() || c == ".") {
      // Nothing to do: "a/" and "a/." name a.
    } else if (c == "..") {
      at = at.parent_path();
      if (made > 0) --made;
    } else if (made > 0) {
      at /= c;
      ++made;
    } else {
      const fs::path next = at / c;
      std::error_code ec;
      const fs::file_status st = fs::symlink_status(next, ec);
      if (st.type() == fs::file_type::not_found) {
        at = next;
        made = 1;
      } else if (st.type() == fs::file_type::symlink) {
        if (++links > 40) return std::nullopt;
        const fs::path target = fs::read_symlink(next, ec);
        if (target.is_absolute()) at = "/";
        std::vector<std::pair<std::string, bool>> parts;
        for (const auto& t : target.relative_path()) parts.emplace_back(t.native(), true);
        todo.insert(todo.begin(), parts.begin(), parts.end());
      } else if (st.type() == fs::file_type::directory) {
        at = next;
      } else {
        if (!todo.empty()) return std::nullopt;  // a file used as a folder: the system refuses
        at = next;
      }
    }
    // Check where each component of the path itself has led, once its links are followed.
    if (!todo.empty() && todo.front().second) continue;
    const bool inside = within(root, at);
    if (made > 0 && !inside) return "creates " + at.native() + " outside the root";
    if (inside) entered = true;
    if (entered && !inside) return "leaves the root for " + at.native();
  }
  if (!within(root, at)) return "ends at " + at.native() + " outside the root";
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Tree& t = tree();
  const fs::path& given_root = t.roots[data[0] % t.roots.size()];
  const std::string_view path = fuzz::text_of(data + 1, size - 1);

  const auto resolved = files::resolve_project_path(given_root, path);
  if (!resolved) return 0;
  // Every system call sees the path only up to a NUL.
  std::string native = resolved->native();
  native.resize(std::min(native.size(), native.find('\0')));
  const std::string detail = "root: " + given_root.native() + "\npath: " + shown(path) + "\nresolved: " + shown(native);
  check(fs::path(native).is_absolute(), "the resolved path is absolute", detail);
  if (auto escape = escape_of(t.root, native))
    fuzz::property_failed("the accepted path stays inside the root", detail + "\n" + *escape);

  // Do what a writer does, then look outside the root.
  std::error_code ec;
  const fs::path target(native);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  { std::ofstream touch(target, std::ios::app); }
  const std::set<std::string> now = t.listing();
  for (const std::string& p : now)
    if (!t.initial.contains(p) && !within(t.root, p))
      fuzz::property_failed("nothing appears outside the root", detail + "\nappeared: " + p);
  for (const std::string& p : t.initial)
    if (!now.contains(p)) fuzz::property_failed("nothing disappears", detail + "\ngone: " + p);
  if (fs::exists(target, ec)) {
    const fs::path real = fs::canonical(target, ec);
    check(ec || within(t.root, real), "the written file is inside the root", detail + "\nreal: " + real.native());
  }
  t.restore();
  return 0;
}
