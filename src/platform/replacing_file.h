#pragma once
// A file's new content written as it is made and put in place whole at the end, with what
// write_atomic promises (a crash or a failure never leaves a torn file, an existing file keeps its
// mode, one that may not be written is refused with EACCES, a link is written through), without
// holding the whole content in memory first. Large content starts going to the disk while the
// rest is still being made, so the final sync finds little left to wait for.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace zorv::platform {

class ReplacingFile {
 public:
  // Starts the new content of `target`; nothing is visible at the target until commit().
  static FsResult<ReplacingFile> begin(const std::filesystem::path& target);

  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&&) = delete;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Without a commit the target stays as it was and nothing is left behind.
  ~ReplacingFile();

  // Appends bytes. A failure is kept and reported by commit(); later writes do nothing.
  void write(std::string_view bytes);
  // Syncs the content and renames it over the target.
  FsStatus commit();

 private:
  ReplacingFile() = default;
  FsStatus write_back_whole();

  std::filesystem::path target_;
  int fd_ = -1;         // the unnamed file the content goes to, or -1 ...
  std::string pending_;  // ... when it is kept here for write_atomic (a linked target, or a file
                         // system without unnamed files)
  std::size_t written_ = 0, started_ = 0;  // bytes written; bytes whose writeback was started
  int error_ = 0;
};

}  // namespace zorv::platform
