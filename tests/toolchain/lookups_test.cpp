/*
 * Checks where the toolchain lookups find a tool, the Android SDK, adb, the emulator and Flutter,
 * and in which order of places. Each test builds folders in a temporary tree or a ToolSandbox and
 * points PATH, HOME and the Android variables at them through ScopedEnv. Each ScopedEnv scope ends
 * before the next case, so a test can walk one lookup through its fallbacks by adding or unsetting
 * one place at a time.
 */
#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "toolchain/lookups.h"

namespace zorv::toolchain {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::ToolSandbox;
using testing::write_file;

TEST(Lookups, FindOnPathTakesTheFirstFolderWithARegularFile) {
  TempDir t;
  fs::create_directories(t / "a/tool");  // a folder of that name does not count
  write_file(t / "b/tool.exe", "");
  write_file(t / "c/tool", "");
  {
    ScopedEnv path("PATH", (t / "a").string() + ":" + (t / "b").string() + ":" + (t / "c").string());
    // Folder a holds only a directory named tool and is passed over. b's tool.exe counts as the
    // tool and wins over c's plain tool because b comes first in PATH.
    EXPECT_EQ(find_on_path("tool"), t / "b/tool.exe");
  }
  {
    ScopedEnv path("PATH", (t / "a").string() + ":" + (t / "c").string());
    EXPECT_EQ(find_on_path("tool"), t / "c/tool");
    EXPECT_EQ(find_on_path("other"), std::nullopt);
  }
  ScopedEnv no_path("PATH", std::nullopt);
  // With PATH unset there is nowhere to search, so even the existing c/tool is not found.
  EXPECT_EQ(find_on_path("tool"), std::nullopt);
}

TEST(Lookups, AndroidSdkFallsThroughVariablesThatNameNoFolder) {
  ToolSandbox box;
  const fs::path file = box.root() / "not-a-folder";
  write_file(file, "");
  const fs::path sdk_root = box.root() / "sdk-root";
  fs::create_directories(sdk_root);
  const fs::path home_sdk = box.home() / "Android/Sdk";
  fs::create_directories(home_sdk);
  fs::create_directories(box.home() / "AppData/Local/Android/Sdk");  // later in the order

  // ANDROID_HOME names a regular file for the rest of the test, so each case below also shows that
  // a variable naming no folder is skipped.
  ScopedEnv home_var("ANDROID_HOME", file.string());
  {
    ScopedEnv root_var("ANDROID_SDK_ROOT", sdk_root.string());
    EXPECT_EQ(find_android_sdk(), sdk_root);
  }
  {
    ScopedEnv root_var("ANDROID_SDK_ROOT", (box.root() / "missing").string());
    // ANDROID_SDK_ROOT names a folder that does not exist, so the lookup falls through to HOME's
    // Android/Sdk, ahead of the AppData one.
    EXPECT_EQ(find_android_sdk(), home_sdk);
  }
  fs::create_directories(box.home() / "Library/Android/sdk");
  // Once Library/Android/sdk exists, it is preferred over Android/Sdk.
  EXPECT_EQ(find_android_sdk(), box.home() / "Library/Android/sdk");
  {
    ScopedEnv ok("ANDROID_HOME", sdk_root.string());
    EXPECT_EQ(find_android_sdk(), sdk_root);
  }
  {
    ScopedEnv bad_text("ANDROID_HOME", sdk_root.string() + "\xff");
    fs::create_directories(sdk_root.string() + "\xff");
    // The folder exists, yet a value with a byte that is not valid UTF-8 is skipped like a missing
    // one.
    EXPECT_EQ(find_android_sdk(), box.home() / "Library/Android/sdk");
  }
  ScopedEnv no_home("HOME", std::nullopt);
  // Without HOME no home folder is searched, although they all still exist on disk.
  EXPECT_EQ(find_android_sdk(), std::nullopt);
}

TEST(Lookups, AdbAndEmulatorUnderTheSdkThenOnPath) {
  ToolSandbox box;
  const fs::path sdk = box.root() / "sdk";
  fs::create_directories(sdk / "platform-tools");
  ScopedEnv android_home("ANDROID_HOME", sdk.string());

  EXPECT_EQ(find_adb(), std::nullopt);
  EXPECT_EQ(find_emulator(), std::nullopt);
  const fs::path adb_on_path = box.tool("adb", "");
  const fs::path emulator_on_path = box.tool("emulator", "");
  EXPECT_EQ(find_adb(), adb_on_path);
  EXPECT_EQ(find_emulator(), emulator_on_path);

  write_file(sdk / "platform-tools/adb.exe", "");
  write_file(sdk / "emulator/emulator.exe", "");
  // Programs under the SDK win over the ones on PATH.
  EXPECT_EQ(find_adb(), sdk / "platform-tools/adb.exe");
  EXPECT_EQ(find_emulator(), sdk / "emulator/emulator.exe");
  write_file(sdk / "platform-tools/adb", "");
  write_file(sdk / "emulator/emulator", "");
  // In the same SDK folder the bare name wins over the .exe one.
  EXPECT_EQ(find_adb(), sdk / "platform-tools/adb");
  EXPECT_EQ(find_emulator(), sdk / "emulator/emulator");
}

TEST(Lookups, FlutterOnPathThenUnderHome) {
  if (fs::exists("/opt/homebrew/bin/flutter") || fs::exists("/usr/local/bin/flutter"))
    GTEST_SKIP() << "this machine has flutter in a fixed install folder";
  ToolSandbox box;
  EXPECT_EQ(find_flutter(), std::nullopt);
  write_file(box.home() / "AppData/Local/flutter/bin/flutter.bat", "");
  EXPECT_EQ(find_flutter(), box.home() / "AppData/Local/flutter/bin/flutter.bat");
  write_file(box.home() / "fvm/default/bin/flutter", "");
  // fvm's default SDK is preferred over the AppData flutter.bat.
  EXPECT_EQ(find_flutter(), box.home() / "fvm/default/bin/flutter");
  fs::create_directories(box.home() / "development/flutter/bin/flutter");  // a folder is no program
  // The directory named flutter under development is passed over, so the fvm one stays the answer.
  EXPECT_EQ(find_flutter(), box.home() / "fvm/default/bin/flutter");
  const fs::path on_path = box.tool("flutter", "");
  // A flutter on PATH comes before every folder under HOME.
  EXPECT_EQ(find_flutter(), on_path);
}

// fvm keeps a project's pinned SDK behind .fvm/flutter_sdk, a link into its cache; an installed Flutter
// still comes first.
TEST(Lookups, FlutterPinnedByTheProjectWhenNoneIsInstalled) {
  if (fs::exists("/opt/homebrew/bin/flutter") || fs::exists("/usr/local/bin/flutter"))
    GTEST_SKIP() << "this machine has flutter in a fixed install folder";
  ToolSandbox box;
  const fs::path project = box.root() / "app";
  fs::create_directories(project / ".fvm");
  // A .fvm folder without its flutter_sdk link pins nothing.
  EXPECT_EQ(find_flutter_for_project(project), std::nullopt);
  write_file(box.home() / "fvm/versions/3.19.0/bin/flutter", "");
  fs::create_directory_symlink(box.home() / "fvm/versions/3.19.0", project / ".fvm/flutter_sdk");
  // The plain lookup does not search fvm's versions folder, so only the project's link makes this
  // Flutter visible.
  EXPECT_EQ(find_flutter(), std::nullopt);
  // The answer runs through the link rather than naming the folder it points to.
  EXPECT_EQ(find_flutter_for_project(project), project / ".fvm/flutter_sdk/bin/flutter");
  const fs::path on_path = box.tool("flutter", "");
  // An installed Flutter on PATH beats the project's pinned one.
  EXPECT_EQ(find_flutter_for_project(project), on_path);
}

}  // namespace
}  // namespace zorv::toolchain
