/*
 * Finds developer tools on disk without running them. Each lookup tries a fixed order of sources
 * and returns the first regular file or folder that exists, or nothing. adb and the emulator look
 * under the Android SDK first and then on PATH. Flutter is looked for on PATH, then at fixed
 * install paths, then under the home folder, and a project's fvm pin is tried only after all of
 * these.
 */
#include "toolchain/lookups.h"

#include <string>

#include "base/utf8.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace zorv::toolchain {

namespace fs = std::filesystem;

namespace {

bool regular_file_at(const fs::path& p) { return platform::is_regular_file(p); }

bool folder_at(const fs::path& p) { return platform::is_directory(p); }

// An SDK named by an environment variable counts only when it is valid text and an existing folder.
std::optional<fs::path> sdk_from_env(const char* name) {
  auto v = platform::env_var(name);
  if (!v || !is_valid_utf8(*v)) return std::nullopt;
  fs::path p(*v);
  if (!folder_at(p)) return std::nullopt;
  return p;
}

// `rel` under the SDK, then `rel.exe`, then `name` on PATH.
std::optional<fs::path> find_sdk_tool(std::string_view rel, std::string_view name) {
  if (auto sdk = find_android_sdk()) {
    const fs::path plain = *sdk / rel;
    if (regular_file_at(plain)) return plain;
    fs::path exe = plain;
    // += appends to the file name itself, giving adb.exe rather than a subfolder.
    exe += ".exe";
    if (regular_file_at(exe)) return exe;
  }
  return find_on_path(name);
}

}  // namespace

std::optional<fs::path> find_on_path(std::string_view name) {
  auto path = platform::env_var("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = *path;
  for (;;) {
    // Entries are split on ':' only. When find returns npos, substr takes the whole rest, so the
    // last entry is tried before the loop breaks. For a PATH of "/a::/b" the folders tried are /a,
    // the empty one and /b.
    const auto colon = rest.find(':');
    const fs::path dir(std::string(rest.substr(0, colon)));
    // An empty entry is the current folder, as for the system's own program lookup.
    const fs::path plain = dir / std::string(name);
    if (regular_file_at(plain)) return plain;
    fs::path exe = plain;
    exe += ".exe";
    if (regular_file_at(exe)) return exe;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::optional<fs::path> find_android_sdk() {
  if (auto p = sdk_from_env("ANDROID_HOME")) return p;
  if (auto p = sdk_from_env("ANDROID_SDK_ROOT")) return p;
  if (auto home = platform::home_dir()) {
    // Tried only after both variables fail; the first of these folders that exists wins.
    for (const char* rel : {"Library/Android/sdk", "Android/Sdk", "AppData/Local/Android/Sdk"}) {
      const fs::path p = *home / rel;
      if (folder_at(p)) return p;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> find_adb() { return find_sdk_tool("platform-tools/adb", "adb"); }

std::optional<fs::path> find_emulator() { return find_sdk_tool("emulator/emulator", "emulator"); }

std::optional<fs::path> find_flutter() {
  if (auto p = find_on_path("flutter")) return p;
  for (const char* abs : {"/opt/homebrew/bin/flutter", "/usr/local/bin/flutter"})
    if (regular_file_at(abs)) return fs::path(abs);
  if (auto home = platform::home_dir()) {
    for (const char* rel : {"development/flutter/bin/flutter", "flutter/bin/flutter", "fvm/default/bin/flutter",
                            "snap/flutter/common/flutter/bin/flutter", "AppData/Local/flutter/bin/flutter.bat"}) {
      const fs::path p = *home / rel;
      if (regular_file_at(p)) return p;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> find_fvm_flutter(const fs::path& project) {
  // An empty project path gives nothing, rather than a .fvm path relative to the current folder.
  if (project.empty()) return std::nullopt;
  fs::path pinned = project / ".fvm/flutter_sdk/bin/flutter";
  if (regular_file_at(pinned)) return pinned;
  return std::nullopt;
}

std::optional<fs::path> find_flutter_for_project(const fs::path& project) {
  // Any installed flutter is preferred, so the pinned one is used only when none of the other
  // places has one.
  if (auto p = find_flutter()) return p;
  return find_fvm_flutter(project);
}

std::optional<fs::path> find_java_home_java() {
  auto v = platform::env_var("JAVA_HOME");
  // An empty JAVA_HOME is refused; otherwise bin/java would resolve relative to the current
  // folder.
  if (!v || v->empty() || !is_valid_utf8(*v)) return std::nullopt;
  const fs::path plain = fs::path(*v) / "bin" / "java";
  if (regular_file_at(plain)) return plain;
  fs::path exe = plain;
  exe += ".exe";
  if (regular_file_at(exe)) return exe;
  return std::nullopt;
}

}  // namespace zorv::toolchain
