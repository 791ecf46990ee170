#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

#include "base/utf8.h"

namespace zorv::platform {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40;

std::error_code os_error(int e) { return {e, std::generic_category()}; }
std::unexpected<std::error_code> failed(int e) { return std::unexpected(os_error(e)); }
std::unexpected<std::error_code> failed_errno() { return failed(errno); }

bool has_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

FileInfo info_of(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::Directory;
  } else if (S_ISLNK(st.st_mode)) {
    info.kind = FileKind::Link;
  }
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.mode = st.st_mode & 07777;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  return info;
}

// Reads the entries of an open folder, typed and sorted by name; `dir_fd` stays open.
FsResult<std::vector<DirEntry>> read_entries(int dir_fd) {
  // The listing gets a descriptor of its own: closedir closes it, the caller keeps `dir_fd`.
  const int fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return failed_errno();
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int e = errno;
    ::close(fd);
    return failed(e);
  }
  std::vector<DirEntry> entries;
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name(d->d_name);
    if (name == "." || name == "..") continue;
    DirEntry e{std::string(name)};
    e.is_dir = d->d_type == DT_DIR;
    e.is_link = d->d_type == DT_LNK;
    if (d->d_type == DT_UNKNOWN) {
      // No type from the file system: a link must still be known as one, or a walk would follow it
      // out of the project unchecked.
      struct stat lst{};
      e.is_link = ::fstatat(dir_fd, d->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode);
      e.is_dir = !e.is_link && S_ISDIR(lst.st_mode);
    }
    if (e.is_link) {
      struct stat st{};
      e.is_dir = ::fstatat(dir_fd, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  // Byte order of names, so results and limits do not depend on the file system.
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

UniqueFd open_folder(const fs::path& folder) {
  if (has_nul(folder)) {
    errno = ENOENT;
    return UniqueFd();
  }
  return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Read from /proc: setting the mask to learn it would briefly change it for every thread.
mode_t current_umask() {
  auto status = platform::read_regular_file("/proc/self/status");
  if (!status) return 022;
  const std::string_view text = *status;
  const auto at = text.find("\nUmask:");
  if (at == std::string_view::npos) return 022;
  mode_t mask = 0;
  for (std::size_t i = at + 7; i < text.size() && text[i] != '\n'; ++i) {
    if (text[i] >= '0' && text[i] <= '7') mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(text[i] - '0'));
  }
  return mask & 0777;
}

// The file a chain of links ends at (the link itself when it is none); a dangling chain ends where
// its last link points.
FsResult<fs::path> final_link_target(fs::path p) {
  for (int hops = 0;; ++hops) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (hops == kMaxLinkHops) return failed(ELOOP);
    auto target = platform::read_link(p);
    if (!target) return std::unexpected(target.error());
    const fs::path t(*target);
    p = t.is_absolute() ? t : p.parent_path() / t;
  }
}

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ".NAME.tmp-XXXXXX" (what write_atomic makes), or ".NAME.PID.N.tmp" (what earlier builds made
// for the project map).
bool is_temp_file_of(std::string_view entry, std::string_view name) {
  if (!entry.starts_with('.') || entry.substr(1, name.size()) != name) return false;
  std::string_view rest = entry.substr(1 + name.size());
  if (rest.starts_with(".tmp-")) {
    rest.remove_prefix(5);
    return rest.size() == 6 && std::all_of(rest.begin(), rest.end(), is_alnum);
  }
  if (!rest.starts_with('.') || !rest.ends_with(".tmp")) return false;
  rest = rest.substr(1, rest.size() - 5);
  const auto dot = rest.find('.');
  return dot != std::string_view::npos && all_digits(rest.substr(0, dot)) && all_digits(rest.substr(dot + 1));
}

// A writer holds a lock on its temporary file until it is renamed; one that nobody holds was left
// by a writer that died.
void remove_stale_temp_files(const fs::path& folder, std::string_view name) {
  UniqueFd dir_fd = open_folder(folder);
  if (!dir_fd) return;
  const int fd = ::dup(dir_fd.get());
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* d = ::readdir(dir))
    if (is_temp_file_of(d->d_name, name)) stale.emplace_back(d->d_name);
  ::closedir(dir);
  for (const std::string& entry : stale) {
    UniqueFd temp(::openat(dir_fd.get(), entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (!temp || ::fstat(temp.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(temp.get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(dir_fd.get(), entry.c_str(), 0);
  }
}

}  // namespace

// ---- Looking at one path ----

FsResult<FileInfo> file_info(const fs::path& path, Links links) {
  if (has_nul(path)) return failed(ENOENT);
  struct stat st{};
  const int r = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (r != 0) return failed_errno();
  return info_of(st);
}

bool is_directory(const fs::path& path) {
  auto info = platform::file_info(path);
  return info && info->kind == FileKind::Directory;
}

bool is_regular_file(const fs::path& path) {
  auto info = platform::file_info(path);
  return info && info->kind == FileKind::Regular;
}

bool entry_exists(const fs::path& path) { return platform::file_info(path, Links::DontFollow).has_value(); }

FsResult<std::string> read_link(const fs::path& path) {
  if (has_nul(path)) return failed(ENOENT);
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return failed_errno();
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

FsResult<fs::path> canonical(const fs::path& path) {
  if (has_nul(path)) return failed(ENOENT);
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return failed_errno();
  fs::path out(real);
  std::free(real);
  return out;
}

bool is_within(const fs::path& canonical_root, const fs::path& canonical_path) {
  auto r = canonical_root.begin();
  auto p = canonical_path.begin();
  for (; r != canonical_root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator on the root
    if (p == canonical_path.end() || *p != *r) return false;
  }
  return true;
}

// ---- Reading ----

namespace {

// Fresh pages of a large buffer taken in one call rather than one fault each as the read reaches
// them (a fault costs much more on a virtual machine), huge pages where they fit: the read, the
// reader and a reply's write each touch every page. Kernels without it leave the faults to the read.
void prefault(std::string& buf) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::size_t kLarge = std::size_t{1} << 20;
  if (buf.size() < kLarge) return;
  const auto at = reinterpret_cast<std::uintptr_t>(buf.data());
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto huge_begin = (at + kHuge - 1) / kHuge * kHuge, huge_end = (at + buf.size()) / kHuge * kHuge;
  if (huge_end > huge_begin) (void)::madvise(reinterpret_cast<void*>(huge_begin), huge_end - huge_begin, MADV_HUGEPAGE);
#endif
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (at + page - 1) / page * page;
  const auto end = (at + buf.size()) / page * page;
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)buf;
#endif
}

// The rest of a read once the file is open: refusals first, then the bytes.
FsStatus read_opened_file(const UniqueFd& fd, std::string& out, std::size_t max_bytes) {
  if (!fd) return failed_errno();
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return failed_errno();
  if (S_ISDIR(st.st_mode)) return failed(EISDIR);
  if (!S_ISREG(st.st_mode)) return failed(EINVAL);
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return failed(EFBIG);
  // One byte more than the size, so the read that finds the end needs no room made for it. The room
  // is not cleared first: the read writes it.
  const auto room = static_cast<std::size_t>(st.st_size) + 1;
  out.resize_and_overwrite(room, [](char*, std::size_t n) { return n; });
  prefault(out);
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (got > max_bytes) return failed(EFBIG);  // it grew while being read
      out.resize(out.size() + std::max<std::size_t>(out.size() / 2, 65536));
    }
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed_errno();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  if (got > max_bytes) return failed(EFBIG);
  return {};
}

// Non-blocking, so opening a pipe never waits for a writer; it is refused before any read.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

}  // namespace

FsStatus read_regular_file_into(const fs::path& path, std::string& out, std::size_t max_bytes) {
  if (has_nul(path)) return failed(ENOENT);
  return read_opened_file(UniqueFd(::open(path.c_str(), kReadFlags)), out, max_bytes);
}

FsStatus read_regular_file_pieces(const fs::path& path, const std::function<void(std::string_view)>& piece) {
  if (has_nul(path)) return failed(ENOENT);
  const UniqueFd fd(::open(path.c_str(), kReadFlags));
  if (!fd) return failed_errno();
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return failed_errno();
  if (S_ISDIR(st.st_mode)) return failed(EISDIR);
  if (!S_ISREG(st.st_mode)) return failed(EINVAL);
  std::string buffer(std::size_t{1} << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed_errno();
    }
    if (n == 0) return {};
    piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

FsStatus read_regular_file_at(int folder_fd, std::string_view name, std::string& out, std::size_t max_bytes) {
  if (name.find('\0') != std::string_view::npos) return failed(ENOENT);
  if (name.size() >= PATH_MAX) return failed(ENAMETOOLONG);
  char z[PATH_MAX];  // the view need not end in a NUL
  name.copy(z, name.size());
  z[name.size()] = '\0';
  return read_opened_file(UniqueFd(::openat(folder_fd, z, kReadFlags)), out, max_bytes);
}

FsResult<std::string> read_regular_file(const fs::path& path, std::size_t max_bytes) {
  std::string out;
  if (auto r = read_regular_file_into(path, out, max_bytes); !r) return std::unexpected(r.error());
  return out;
}

std::optional<std::string> read_utf8_file(const fs::path& path) {
  auto text = read_regular_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// ---- Listing and walking ----

FsResult<std::vector<DirEntry>> list_dir(const fs::path& folder) {
  UniqueFd fd = open_folder(folder);
  if (!fd) return failed_errno();
  return read_entries(fd.get());
}

namespace {

using FolderId = std::pair<std::uint64_t, std::uint64_t>;

// Folders above this depth keep their descriptor while a subfolder is walked; deeper ones close it
// and open themselves again from the deepest kept one, so a deep tree cannot use up the descriptors
// the rest of the program needs.
constexpr unsigned kKeptFolders = 32;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct Walker {
  const WalkPolicy& policy;
  WalkVisitor& visitor;
  fs::path root;                // canonical
  std::string start;            // as given; links are resolved through start + "/" + rel
  std::string rel;              // the entry being visited, and so the folder being entered
  std::vector<FolderId> chain;  // the folders being walked
  std::set<FolderId> listed;    // with each_folder_once
  int anchor_fd = -1;           // the deepest kept folder, while folders below it are walked
  std::size_t anchor_rel = 0;   // the length of its relative path

  bool budget_spent() const { return policy.entry_budget && *policy.entry_budget == 0; }
  bool may_list(unsigned depth) const {
    return depth <= policy.max_depth && !budget_spent() && visitor.wants_more();
  }

  // For the entry in `rel`.
  bool leads_out() const {
    auto target = platform::canonical(start + "/" + rel);
    return !target || !is_within(root, *target);
  }

  // A listed subfolder; a link is followed only when the entry is one (so only when it was checked).
  static UniqueFd open_subfolder(int folder_fd, const DirEntry& e) {
    return UniqueFd(::openat(folder_fd, e.name.c_str(), kFolderFlags | (e.is_link ? 0 : O_NOFOLLOW)));
  }

  // Opens the folder in `rel` again from the anchor; nothing when something else is there now.
  UniqueFd reopen(const FolderId& id) const {
    const std::size_t from = anchor_rel == 0 ? 0 : anchor_rel + 1;
    UniqueFd fd(::openat(anchor_fd, rel.c_str() + from, kFolderFlags));
    struct stat st{};
    if (!fd || ::fstat(fd.get(), &st) != 0 || FolderId{st.st_dev, st.st_ino} != id) return UniqueFd();
    return fd;
  }

  // Lists the open folder whose relative path is in `rel`.
  void walk_folder(UniqueFd fd, unsigned depth) {
    struct stat st{};
    if (!fd || ::fstat(fd.get(), &st) != 0) return;
    const FolderId id{st.st_dev, st.st_ino};
    if (policy.each_folder_once ? !listed.insert(id).second
                                : std::find(chain.begin(), chain.end(), id) != chain.end())
      return;
    auto entries = read_entries(fd.get());
    if (!entries) return;

    chain.push_back(id);
    visitor.begin_folder();
    const std::size_t base = rel.size();
    const bool keeps_fd = depth < kKeptFolders;
    if (depth + 1 == kKeptFolders) {
      anchor_fd = fd.get();
      anchor_rel = base;
    }
    for (const DirEntry& e : *entries) {
      if (policy.entry_budget) {
        if (*policy.entry_budget == 0) {
          if (policy.budget_cut) *policy.budget_cut = true;
          break;
        }
        --*policy.entry_budget;
      }
      if (policy.skip && policy.skip(e.name, e.is_dir)) continue;
      rel.resize(base);
      if (base != 0) rel += '/';
      rel += e.name;
      const bool out = e.is_link && leads_out();
      const WalkStep step = visitor.visit(WalkEntry{e.name, rel, fd.get(), depth, e.is_dir, e.is_link, out});
      if (step == WalkStep::EndFolder) break;
      if (step != WalkStep::Enter || !e.is_dir || out) continue;
      if (!may_list(depth + 1)) {
        if (budget_spent() && policy.budget_cut) *policy.budget_cut = true;
        continue;
      }
      UniqueFd sub = open_subfolder(fd.get(), e);
      if (keeps_fd) {
        walk_folder(std::move(sub), depth + 1);
        continue;
      }
      fd.reset();
      walk_folder(std::move(sub), depth + 1);
      rel.resize(base);
      fd = reopen(id);
      if (!fd) break;
    }
    rel.resize(base);
    visitor.end_folder();
    chain.pop_back();
  }
};

}  // namespace

FsStatus walk(const fs::path& root, const fs::path& start, const WalkPolicy& policy, WalkVisitor& visitor) {
  auto real_root = platform::canonical(root);
  if (!real_root) return std::unexpected(real_root.error());
  Walker w{policy, visitor, std::move(*real_root), start.native(), {}, {}, {}};
  if (w.may_list(0)) w.walk_folder(open_folder(start), 0);
  return {};
}

// ---- Writing ----

namespace {

// Writeback is started for each this many bytes written: at most this much is left for the final sync.
constexpr std::size_t kWritebackStep = std::size_t{2} << 20;

}  // namespace

FsResult<ReplacingFile> ReplacingFile::begin(const fs::path& target) {
  if (has_nul(target)) return failed(ENOENT);
  // Replace what a link points at, not the link itself.
  auto real = final_link_target(target);
  if (!real) return std::unexpected(real.error());
  struct stat st{};
  const bool exists = ::stat(real->c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return failed(EISDIR);
  // A rename would replace a file we may not write to; refuse it as writing in place would.
  if (exists && ::faccessat(AT_FDCWD, real->c_str(), W_OK, AT_EACCESS) != 0) return failed_errno();

  ReplacingFile f;
  f.target_ = std::move(*real);
  f.mode_ = exists ? (st.st_mode & 07777) : (0666 & ~current_umask());
  const fs::path folder = f.target_.has_parent_path() ? f.target_.parent_path() : fs::path(".");
  const std::string name = f.target_.filename().string();
  remove_stale_temp_files(folder, name);
  for (int attempt = 0;; ++attempt) {
    std::string temp = (folder / ("." + name + ".tmp-XXXXXX")).string();
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return failed_errno();
    // Held until the rename: another writer's sweep of stale temporary files leaves this one alone.
    ::flock(fd.get(), LOCK_EX);
    // A sweep that took the file before it was locked has unlinked it: make another.
    struct stat own{};
    if (::fstat(fd.get(), &own) == 0 && own.st_nlink == 0 && attempt < 2) continue;
    f.fd_ = std::move(fd);
    f.temp_ = std::move(temp);
    return f;
  }
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})),
      fd_(std::move(other.fd_)),
      mode_(other.mode_),
      written_(other.written_),
      started_(other.started_),
      error_(other.error_) {}

ReplacingFile::~ReplacingFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void ReplacingFile::write(std::string_view bytes) {
  if (error_ || !fd_) return;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    written_ += static_cast<std::size_t>(n);
  }
  if (written_ - started_ >= kWritebackStep) {
    // Only a hint: a failure shows in the sync.
    (void)::sync_file_range(fd_.get(), static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                            SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
}

FsStatus ReplacingFile::commit() {
  if (temp_.empty()) return failed(EBADF);  // committed already
  if (error_) return failed(error_);
  if (::fchmod(fd_.get(), mode_) != 0) return failed_errno();
  if (::fdatasync(fd_.get()) != 0) return failed_errno();
  // The data is synced: closing after the rename can lose nothing.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return failed_errno();
  temp_.clear();
  return {};
}

FsStatus write_atomic(const fs::path& target, std::string_view bytes) {
  auto file = ReplacingFile::begin(target);
  if (!file) return std::unexpected(file.error());
  file->write(bytes);
  return file->commit();
}

namespace {

// The folder `rel` below `base`, its missing components created, opened without following a link.
FsResult<UniqueFd> open_dirs_beneath(const fs::path& base, const fs::path& rel) {
  UniqueFd fd = open_folder(base);
  if (!fd) return failed_errno();
  for (const auto& part : rel) {
    const std::string c = part.string();
    if (c.empty() || c == ".") continue;
    if (c == ".." || c.find('\0') != std::string::npos) return failed(EINVAL);
    if (::mkdirat(fd.get(), c.c_str(), 0777) != 0 && errno != EEXIST) return failed_errno();
    UniqueFd next(::openat(fd.get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return failed_errno();
    fd = std::move(next);
  }
  return fd;
}

}  // namespace

FsStatus make_dirs_beneath(const fs::path& base, const fs::path& rel) {
  auto folder = open_dirs_beneath(base, rel);
  if (!folder) return std::unexpected(folder.error());
  return {};
}

FsResult<UniqueFd> open_for_output_beneath(const fs::path& base, const fs::path& rel) {
  const std::string name = rel.filename().string();
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return failed(EINVAL);
  auto folder = open_dirs_beneath(base, rel.parent_path());
  if (!folder) return std::unexpected(folder.error());
  UniqueFd fd(::openat(folder->get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) return failed_errno();
  return fd;
}

FsStatus create_directories(const fs::path& folder) {
  if (has_nul(folder)) return failed(ENOENT);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

FsStatus create_dir(const fs::path& folder, unsigned mode, IfExists if_exists) {
  if (has_nul(folder)) return failed(ENOENT);
  if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0 && (errno != EEXIST || if_exists == IfExists::Fail))
    return failed_errno();
  return {};
}

FsStatus create_file(const fs::path& file, unsigned mode) {
  if (has_nul(file)) return failed(ENOENT);
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (!fd) return failed_errno();
  return {};
}

}  // namespace zorv::platform
