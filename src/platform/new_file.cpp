/*
 * Creates a file only where nothing has its name yet (O_EXCL with O_NOFOLLOW) and wraps its
 * descriptor in a move-only owner that writes every byte and closes on close() or destruction.
 */
#include "platform/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zorv::platform {

Result<NewFile> NewFile::create(const std::filesystem::path& file, unsigned mode) {
  // An embedded NUL would end the C string the system reads, naming a different file.
  if (file.native().find('\0') != std::string::npos) return fail(AppError::io(os_error_text(EINVAL)));
  // O_EXCL makes the system refuse any existing name, a link included, so nothing is followed.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(AppError::io(os_error_text(errno)));
  return NewFile(fd);
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    // Releases this object's own descriptor first; the source is left at -1 so only one owner
    // closes it.
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Status NewFile::write(std::string_view bytes) {
  if (fd_ < 0) return fail(AppError::io(os_error_text(EBADF)));
  while (!bytes.empty()) {
    // A write may take fewer bytes than offered; the loop resumes after them and retries on EINTR.
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io(os_error_text(errno)));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void NewFile::close() {
  if (fd_ >= 0) ::close(fd_);
  // Reset to -1 so a second close, or the destructor after close(), does nothing.
  fd_ = -1;
}

}  // namespace zorv::platform
