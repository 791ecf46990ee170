#include "support/fake_tools.h"

#include <cstdlib>

#include "support/temp_dir.h"

namespace zorv::testing {

namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

fs::path write_fake_tool(const fs::path& dir, std::string_view name, std::string_view body) {
  const fs::path p = dir / name;
  write_file(p, "#!/bin/sh\n" + std::string(body) + "\n");
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec);
  return p;
}

ToolSandbox::ToolSandbox()
    : path_("PATH", (dir_.path() / "bin").string()),
      home_("HOME", (dir_.path() / "home").string()),
      userprofile_("USERPROFILE", std::nullopt),
      android_home_("ANDROID_HOME", std::nullopt),
      android_sdk_root_("ANDROID_SDK_ROOT", std::nullopt) {
  fs::create_directories(bin());
  fs::create_directories(home());
}

}  // namespace zorv::testing
