/*
 * Writes a whole file by filling a temporary file beside the target, setting its mode, flushing
 * its data with fdatasync and renaming it over the target, so readers see either the old content
 * or the new. A target that is a symbolic link is resolved first, so the link stays and its
 * destination is replaced. Every failure after the temporary exists unlinks it before returning an
 * Io error with the errno text.
 */
#include "files/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "files/containment.h"

namespace zorv::files {

namespace fs = std::filesystem;

namespace {

// Read from /proc: setting the mask to learn it would briefly change it for every thread.
mode_t current_umask() {
  // Parses the octal "Umask:" line of /proc/self/status from offset 6, past the label; stoul skips
  // the tab before the digits. A missing file or line, or a line that does not parse, gives 022.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    } catch (const std::exception&) {
      break;
    }
  }
  return 022;
}

}  // namespace

Status write_file_atomic(const fs::path& target, std::string_view bytes) {
  fs::path real = target;
  struct stat lst{};
  if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Replace what the link points at, not the link itself.
    auto resolved = canonical_candidate(target);
    if (!resolved) return std::unexpected(resolved.error());
    real = *resolved;
  }
  struct stat st{};
  const bool exists = ::stat(real.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail(AppError::io(os_error_text(EISDIR)));
  // A rename would replace a file we may not write to; refuse it as writing in place would.
  if (exists && ::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) return fail(AppError::io(os_error_text(errno)));
  // A new file gets what open with 0666 would give: with umask 022, 0666 & ~022 = 0644. An
  // existing file keeps its permission, setuid, setgid and sticky bits.
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~current_umask());

  const fs::path folder = real.has_parent_path() ? real.parent_path() : fs::path(".");
  // In the target's own folder, so the rename stays on one file system: "notes.txt" gives
  // ".notes.txt.tmp-XXXXXX", whose six X's mkostemp replaces.
  std::string tmpl = (folder / ("." + real.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return fail(AppError::io(os_error_text(errno)));
  auto give_up = [&](int err) -> Status {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return fail(AppError::io(os_error_text(err)));
  };
  std::string_view rest = bytes;
  // write may take fewer bytes than offered, so the loop goes on from where it stopped and retries
  // on EINTR. Empty input writes nothing and still yields an empty file.
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(errno);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fchmod(fd, mode) != 0) return give_up(errno);
  if (::fdatasync(fd) != 0) return give_up(errno);
  // close can report a deferred write error. give_up is not used here because it would close fd a
  // second time.
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmpl.c_str());
    return fail(AppError::io(os_error_text(e)));
  }
  if (::rename(tmpl.c_str(), real.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmpl.c_str());
    return fail(AppError::io(os_error_text(e)));
  }
  return {};
}

}  // namespace zorv::files
