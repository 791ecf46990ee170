#include "support/fake_tools.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zorv::testing {

std::filesystem::path FakeTools::add(std::string_view name, std::string_view body) {
  const auto p = dir_.path() / name;
  write_file(p, "#!/bin/sh\n" + std::string(body) + "\n");
  std::filesystem::permissions(p, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                      std::filesystem::perms::group_exec);
  return p;
}

std::string FakeTools::path_value() const {
  const char* own = std::getenv("PATH");
  return dir_.path().string() + ":" + (own ? own : "/usr/bin:/bin");
}

std::optional<char> process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return std::nullopt;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = all.rfind(')');
  if (close == std::string::npos || close + 2 >= all.size()) return std::nullopt;
  return all[close + 2];
}

bool process_gone_or_zombie(pid_t pid) {
  const auto s = process_state(pid);
  return !s || *s == 'Z' || *s == 'X';
}

}  // namespace zorv::testing
