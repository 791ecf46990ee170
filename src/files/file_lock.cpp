#include "files/file_lock.h"

#include <map>

namespace zorv::files {

namespace {

// A file's lock lives while someone holds or waits for it, so the table stays as small as the
// writes under way.
struct Entry {
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  int users = 0;
};

std::mutex table_mutex;
std::map<std::filesystem::path, Entry>& table() {
  static std::map<std::filesystem::path, Entry> t;
  return t;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& resolved) : path_(resolved) {
  {
    std::lock_guard l(table_mutex);
    Entry& e = table()[path_];
    ++e.users;
    held_ = e.mutex;
  }
  held_->lock();
}

FileLock::~FileLock() {
  held_->unlock();
  std::lock_guard l(table_mutex);
  auto it = table().find(path_);
  if (it != table().end() && --it->second.users == 0) table().erase(it);
}

}  // namespace zorv::files
