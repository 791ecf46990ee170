#pragma once
// Where the developer's tools live: the Android SDK, adb, the emulator, Flutter and programs on PATH.
// Every device, emulator, Flutter-run and test-agent command finds its tools through these. None fails:
// each gives a path or nothing.
#include <filesystem>
#include <optional>
#include <string_view>

namespace zorv::toolchain {

// The first PATH folder holding `name` (or `name.exe`) as a regular file; nothing when PATH is unset.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// ANDROID_HOME, then ANDROID_SDK_ROOT (each only when valid text naming a folder), then the usual
// folders under the home folder (platform::home_dir).
std::optional<std::filesystem::path> find_android_sdk();

// platform-tools/adb under the SDK, else adb on PATH.
std::optional<std::filesystem::path> find_adb();

// emulator/emulator under the SDK, else emulator on PATH.
std::optional<std::filesystem::path> find_emulator();

// flutter on PATH, else the usual install folders.
std::optional<std::filesystem::path> find_flutter();

// The flutter of the SDK the project pins with fvm (.fvm/flutter_sdk, a link into fvm's cache), if any.
std::optional<std::filesystem::path> find_fvm_flutter(const std::filesystem::path& project);
// find_flutter's, else the SDK the project pins with fvm (.fvm/flutter_sdk, a link into fvm's cache),
// for a developer who has no Flutter but the pinned one.
std::optional<std::filesystem::path> find_flutter_for_project(const std::filesystem::path& project);

// bin/java (or bin/java.exe) of the JDK that JAVA_HOME names, when it is valid text and that file is there.
std::optional<std::filesystem::path> find_java_home_java();

}  // namespace zorv::toolchain
