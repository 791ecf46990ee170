#include "files/containment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace zorv::files {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40;

Result<std::string> read_link(const fs::path& p) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0) return fail(AppError::io(os_error_text(errno)));
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

void push_components(std::deque<std::string>& todo, const fs::path& p, bool front) {
  std::vector<std::string> parts;
  for (const auto& c : p.relative_path()) {
    if (!c.empty()) parts.push_back(c.string());
  }
  if (front) {
    todo.insert(todo.begin(), parts.begin(), parts.end());
  } else {
    todo.insert(todo.end(), parts.begin(), parts.end());
  }
}

}  // namespace

bool is_within(const fs::path& canonical_root, const fs::path& canonical_path) {
  auto r = canonical_root.begin();
  auto p = canonical_path.begin();
  for (; r != canonical_root.end(); ++r, ++p) {
    if (r->empty()) {  // a trailing separator on the root
      continue;
    }
    if (p == canonical_path.end() || *p != *r) return false;
  }
  return true;
}

Result<fs::path> canonical_candidate(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ec);
  if (ec) return fail(AppError::io(ec));
  std::deque<std::string> todo;
  push_components(todo, absolute, false);
  fs::path done = "/";
  int hops = 0;
  while (!todo.empty()) {
    std::string c = std::move(todo.front());
    todo.pop_front();
    if (c == ".") continue;
    if (c == "..") {
      done = done.parent_path();
      // `done` has no links left in it, so its parent is the real one; what follows is looked up
      // again, so climbing back out of missing folders into a link still follows the link.
      continue;
    }
    fs::path next = done / c;
    struct stat st{};
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return fail(AppError::io(os_error_text(errno)));
      done = std::move(next);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++hops > kMaxLinkHops) return fail(AppError::io(os_error_text(ELOOP)));
      auto target = read_link(next);
      if (!target) return std::unexpected(target.error());
      const fs::path t(*target);
      push_components(todo, t, true);
      if (t.is_absolute()) done = "/";
      continue;
    }
    done = std::move(next);
  }
  return done;
}

Result<fs::path> resolve_project_path(const fs::path& root, std::string_view path) {
  // A NUL would cut the path short at the system call, so it could name something else.
  if (path.find('\0') != std::string_view::npos) return fail(std::string(kPathEscapesRoot));
  std::error_code ec;
  const fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return fail(AppError::io(ec));
  const fs::path joined = path.empty() ? root : root / fs::path(path);
  auto candidate = canonical_candidate(joined);
  if (!candidate) return std::unexpected(candidate.error());
  if (!is_within(canonical_root, *candidate)) return fail(std::string(kPathEscapesRoot));
  return joined;
}

Result<WalkGuard> WalkGuard::for_root(const fs::path& root) {
  std::error_code ec;
  WalkGuard g;
  g.root_ = fs::canonical(root, ec);
  if (ec) return fail(AppError::io(ec));
  return g;
}

bool WalkGuard::may_enter(const fs::path& folder, bool is_link) const {
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const auto id = std::make_pair(st.st_dev, st.st_ino);
  if (std::find(chain_.begin(), chain_.end(), id) != chain_.end()) return false;
  if (!is_link) return true;
  std::error_code ec;
  const fs::path target = fs::canonical(folder, ec);
  return !ec && is_within(root_, target);
}

void WalkGuard::push(const fs::path& folder) {
  struct stat st{};
  if (::stat(folder.c_str(), &st) == 0) {
    chain_.emplace_back(st.st_dev, st.st_ino);
  } else {
    chain_.emplace_back(0, 0);
  }
}

}  // namespace zorv::files
