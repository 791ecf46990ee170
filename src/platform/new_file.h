#pragma once
// Files that must not exist yet: generated files that may never replace someone's own, and logs in
// shared folders where another user could plant a link under the name.
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace zorv::platform {

// A file this process created, open for writing; closed when destroyed.
class NewFile {
 public:
  // Creates the file with these mode bits (before the umask), or fails when anything has its name:
  // a link there, even a dangling one, is refused rather than followed. A path holding a NUL is
  // refused too (the system would stop reading it at the NUL). Io errors with the system's text.
  static Result<NewFile> create(const std::filesystem::path& file, unsigned mode = 0644);

  NewFile(NewFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() { close(); }

  // Appends all the bytes.
  Status write(std::string_view bytes);
  void close();

 private:
  explicit NewFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace zorv::platform
