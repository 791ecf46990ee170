#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ids.h"

namespace zorv::platform {

namespace fs = std::filesystem;

namespace {

// Writeback is started for each this many bytes written: at most this much is left for the final
// sync.
constexpr std::size_t kWritebackStep = std::size_t{2} << 20;

FsStatus failed(int e) { return std::unexpected(std::error_code(e, std::generic_category())); }

}  // namespace

FsResult<ReplacingFile> ReplacingFile::begin(const fs::path& target) {
  ReplacingFile f;
  f.target_ = target;
  if (target.native().find('\0') != std::string::npos) return std::unexpected(std::error_code(ENOENT, std::generic_category()));
  struct stat st{};
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  // A link is written through by write_atomic, which resolves it; so is anything this file
  // system cannot hold as an unnamed file.
  if (exists && S_ISLNK(st.st_mode)) return f;
  if (exists && S_ISDIR(st.st_mode)) return std::unexpected(std::error_code(EISDIR, std::generic_category()));
  // A rename would replace a file we may not write to; refuse it as writing in place would.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return std::unexpected(std::error_code(errno, std::generic_category()));
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Unnamed until it is complete: a crash before then leaves nothing behind.
  f.fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);  // the umask applies
  if (f.fd_ < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::unexpected(std::error_code(errno, std::generic_category()));
    return f;
  }
  if (exists && ::fchmod(f.fd_, st.st_mode & 07777) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return f;
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : target_(std::move(other.target_)),
      fd_(other.fd_),
      pending_(std::move(other.pending_)),
      written_(other.written_),
      started_(other.started_),
      error_(other.error_) {
  other.fd_ = -1;
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ReplacingFile::write(std::string_view bytes) {
  if (error_) return;
  if (fd_ < 0) {
    pending_.append(bytes);
    return;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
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
    (void)::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
}

FsStatus ReplacingFile::commit() {
  if (error_) return failed(error_);
  if (fd_ < 0) return write_atomic(target_, pending_);
  if (::fdatasync(fd_) != 0) return failed(errno);
  // Named beside the target, then renamed over it. The name has the form of write_atomic's
  // temporary files and the file is locked like them, so their sweep of stale ones passes it by.
  ::flock(fd_, LOCK_EX);
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  for (int attempt = 0;; ++attempt) {
    const fs::path temp = folder / ("." + target_.filename().string() + ".tmp-" + new_uuid_v4().substr(0, 6));
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST && attempt < 8) continue;
      // Without /proc (or where naming it is not allowed) the content goes the slow way, whose
      // own failure is the one to report.
      return write_back_whole();
    }
    if (::rename(temp.c_str(), target_.c_str()) != 0) {
      const int e = errno;
      ::unlink(temp.c_str());
      return failed(e);
    }
    return {};
  }
}

FsStatus ReplacingFile::write_back_whole() {
  std::string content(written_, '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::pread(fd_, content.data() + got, content.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed(n < 0 ? errno : EIO);
    got += static_cast<std::size_t>(n);
  }
  return write_atomic(target_, content);
}

}  // namespace zorv::platform
