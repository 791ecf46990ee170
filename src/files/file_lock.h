#pragma once
// One writer at a time per file within the program: a read-modify-write (an agent's patch, the
// editor's checked save) holds the file's lock from its read to its rename, so two of them never
// both start from the same text and one silently loses the other's change. Writers in other
// programs are not held back.
#include <filesystem>
#include <memory>
#include <mutex>

namespace zorv::files {

class FileLock {
 public:
  // Locks `resolved`, a path returned by resolve_project_path (so one file has one spelling).
  explicit FileLock(const std::filesystem::path& resolved);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::filesystem::path path_;
  std::shared_ptr<std::mutex> held_;
};

}  // namespace zorv::files
