// Whole scans over real folders: the walk and its limits, the files it reads and what it finds in them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "brain/brain.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"

namespace zorv::brain {
namespace {

using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// A small Flutter app with native Android parts and a web folder.
void write_flutter_fixture(const fs::path& root) {
  write_file(root / "pubspec.yaml",
             "name: shop\ndependencies:\n  flutter:\n    sdk: flutter\n  provider: ^6.0.0\n  intl: any\n"
             "dev_dependencies:\n  flutter_test:\n    sdk: flutter\n");
  write_file(root / "package.json", R"({"dependencies":{"react":"18","axios":"1"}})");
  write_file(root / "lib/main.dart", "void main() {\n  runApp(App());\n}\n");
  write_file(root / "lib/screens/home.dart", "class Home {}\n");
  write_file(root / "lib/api/rest_client.dart", "class RestClient {}");
  write_file(root / "lib/pages/api_page.dart", "");
  write_file(root / "lib/models/user.dart", "class User {}\n\n");
  write_file(root / "android/app/src/main/kotlin/MainActivity.KT", "class MainActivity\n");
  write_file(root / "android/app/src/main/AndroidManifest.xml",
             "<manifest>\n  <uses-permission android:name=\"android.permission.INTERNET\"/>\n"
             "  <uses-permission android:name=\"android.permission.CAMERA\"/>\n"
             "  <data android:scheme=\"shop\"/>\n  <data android:scheme=\"https\"/>\n</manifest>\n");
  write_file(root / "android/app/src/debug/AndroidManifest.xml",
             "<uses-permission android:name=\"android.permission.INTERNET\"/>\n");
  write_file(root / "android/app/build.gradle",
             "android {\n    defaultConfig {\n        applicationId \"com.example.shop\"\n"
             "        applicationIdSuffix '.debug'\n    }\n}\n");
  write_file(root / "android/app/google-services.json", "{}");
  write_file(root / "README.md", "# Shop\n");
  write_file(root / "build/app.dart", "ignored\n");
  write_file(root / ".dart_tool/x.dart", "ignored\n");
}

TEST(BrainScan, FlutterFixture) {
  TempDir root;
  write_flutter_fixture(root.path());
  auto brain = scan_project_brain(root.path().string());
  ASSERT_TRUE(brain) << brain.error().text;

  // Fifteen files are written, but build/ and .dart_tool/ are skipped, leaving 13.
  EXPECT_EQ(brain->total_files, 13u);
  // Five dart files plus MainActivity.KT. The extension is matched in lower case here, although
  // is_code_extension itself rejects "KT".
  EXPECT_EQ(brain->code_files, 6u);
  // main.dart gives 3. A last line without a line feed still counts, as in rest_client's 1. An
  // empty file gives 0, and "class User {}\n\n" gives 2.
  EXPECT_EQ(brain->lines_of_code, 3u + 1 + 1 + 0 + 2 + 1);
  // Languages are keyed by lowercased extension.
  EXPECT_EQ(brain->languages, (std::map<std::string, std::uint64_t>{{"dart", 5}, {"kt", 1}}));
  // Each name is tagged with its source and the list is sorted. flutter from the pubspec is left
  // out.
  EXPECT_EQ(brain->dependencies, (std::vector<std::string>{"axios (npm)", "intl (pub)", "provider (pub)", "react (npm)"}));
  // Screens are sorted by path. The path keeps its original case, although it was matched
  // lowercased.
  EXPECT_EQ(brain->screens, (std::vector<BrainFile>{{"android/app/src/main/kotlin/MainActivity.KT", "screen"},
                                                    {"lib/pages/api_page.dart", "screen"},
                                                    {"lib/screens/home.dart", "screen"}}));
  EXPECT_EQ(brain->services, (std::vector<BrainFile>{{"lib/api/rest_client.dart", "service"}}));
  // INTERNET appears in both the main and the debug manifest but is listed once. The list is
  // sorted.
  EXPECT_EQ(brain->permissions, (std::vector<std::string>{"CAMERA", "INTERNET"}));
  EXPECT_EQ(brain->deep_link_schemes, (std::vector<std::string>{"https", "shop"}));
  // The fixture's only Firebase-related file is android/app/google-services.json, whose content is
  // just {}.
  EXPECT_TRUE(brain->firebase_configured);
  // applicationIdSuffix gives no id, so only the one applicationId remains.
  EXPECT_EQ(brain->package_ids, std::vector<std::string>{"com.example.shop"});

  // The reply keeps the keys in this order.
  const Json reply = *brain;
  std::vector<std::string> keys;
  for (const auto& [key, _] : reply.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"total_files", "code_files", "lines_of_code", "languages", "dependencies",
                                            "screens", "services", "permissions", "deep_link_schemes",
                                            "firebase_configured", "package_ids"}));
  // A BrainFile serializes as path, then kind.
  EXPECT_EQ(Json(brain->screens[0]).dump(), R"({"path":"android/app/src/main/kotlin/MainActivity.KT","kind":"screen"})");
}

TEST(BrainScan, PackageIdsOfAllGradleFilesAreListedOnceEach) {
  TempDir root;
  std::string many;
  // 3000 lines hold only 2000 distinct ids, because i % 2000 repeats them. The wear file adds
  // app7, which is already present, and one new id, so 2000 + 1 = 2001.
  for (int i = 0; i < 3000; ++i) many += "applicationId \"com.example.app" + std::to_string(i % 2000) + "\"\n";
  write_file(root.path() / "android/app/build.gradle", many);
  write_file(root.path() / "wear/build.gradle.kts", "applicationId = \"com.example.app7\"\napplicationId = \"com.example.wear\"\n");
  auto brain = scan_project_brain(root.path().string());
  ASSERT_TRUE(brain) << brain.error().text;
  std::vector<std::string> ids = brain->package_ids;
  ASSERT_EQ(ids.size(), 2001u);
  // Within a file, the order written (the files come in the walk's order).
  const auto at = [&](std::string_view id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  EXPECT_LT(at("com.example.app0"), at("com.example.app1"));
  EXPECT_LT(at("com.example.app1"), at("com.example.app1999"));
  std::sort(ids.begin(), ids.end());
  // No equal neighbours after sorting means each id is listed once.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), "com.example.wear"));
}

TEST(BrainScan, NotADirectoryAndEmptyFolder) {
  TempDir root;
  write_file(root / "file.txt", "x");
  // A plain file, a missing path and an empty path all give the same message kind, with the path
  // quoted as given.
  for (const std::string& path : {(root / "file.txt").string(), (root / "missing").string(), std::string()}) {
    SCOPED_TRACE(path);
    auto r = scan_project_brain(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::Message);
    EXPECT_EQ(r.error().text, "Not a directory: " + path);
  }
  fs::create_directories(root / "empty");
  auto empty = scan_project_brain((root / "empty").string());
  ASSERT_TRUE(empty);
  // An empty folder still replies every key, in order, with zeros, empty lists and false.
  EXPECT_EQ(Json(*empty).dump(),
            R"({"total_files":0,"code_files":0,"lines_of_code":0,"languages":{},"dependencies":[],"screens":[],)"
            R"("services":[],"permissions":[],"deep_link_schemes":[],"firebase_configured":false,"package_ids":[]})");
}

TEST(BrainScan, StopsPastTheFileLimitAndExaminesNoMore) {
  TempDir root;
  fs::create_directories(root / "a");
  // The f names sort before every z name, so the walk meets all 20000 of them first.
  for (int i = 0; i < 20000; ++i) std::ofstream(root / "a" / ("f" + std::to_string(100000 + i) + ".txt")).put('x');
  for (int i = 0; i < 5000; ++i) write_file(root / "a" / ("z" + std::to_string(i) + ".dart"), "x\n");
  write_file(root / "b/later.dart", "x\n");
  auto brain = scan_project_brain(root.path().string());
  ASSERT_TRUE(brain);
  // The walk counts one file past the 20000 limit and then stops. That file is a/z0.dart, the
  // first z name in the walk's order.
  EXPECT_EQ(brain->total_files, 20001u);
  // The 20000 examined files are .txt files, so no code file was seen.
  EXPECT_EQ(brain->code_files, 0u);  // the 20001st file is counted, not examined

  std::vector<std::string> walked;
  walk_brain_files(root.path(), [&](const platform::WalkEntry& e) { walked.push_back(e.rel); });
  // The same stop holds for the bare walk, so the folder b is never reached.
  ASSERT_EQ(walked.size(), 20001u);  // the listing stopped: b/ was never opened
  EXPECT_EQ(walked.back(), "a/z0.dart");
}

TEST(BrainScan, ScreensAndServicesKeepTheFirstHundred) {
  TempDir root;
  // The numbers from 1000 on keep every name the same length, so string order matches number
  // order.
  for (int i = 0; i < 150; ++i) write_file(root / "lib/screens" / ("s" + std::to_string(1000 + i) + ".dart"), "");
  auto brain = scan_project_brain(root.path().string());
  ASSERT_TRUE(brain);
  // All 150 files are counted, but only the first 100 in path order are kept as screens.
  EXPECT_EQ(brain->code_files, 150u);
  ASSERT_EQ(brain->screens.size(), 100u);
  EXPECT_EQ(brain->screens.front().path, "lib/screens/s1000.dart");
  EXPECT_EQ(brain->screens.back().path, "lib/screens/s1099.dart");
}

// Links inside the project are followed once; nothing outside it is walked or read.
TEST(BrainScan, LinkLoopsEndAndNothingOutsideIsRead) {
  TempDir outside;
  write_file(outside / "secret.dart", "a\nb\nc\n");
  write_file(outside / "lib/x.dart", "x\n");
  write_file(outside / "pubspec.yaml", "dependencies:\n  leaked: any\n");
  write_file(outside / "AndroidManifest.xml", "<uses-permission android:name=\"android.permission.LEAKED\"/>\n");
  TempDir root;
  write_file(root / "lib/a.dart", "a\n");
  // loop points back at the project root through its parent, and self points at the root directly.
  // Both would repeat the project if followed again.
  fs::create_directory_symlink("..", root / "lib/loop");
  fs::create_directory_symlink(root.path(), root / "self");
  fs::create_directory_symlink(outside / "lib", root / "ext");
  fs::create_symlink(outside / "secret.dart", root / "lib/secret.dart");
  fs::create_symlink(outside / "pubspec.yaml", root / "pubspec.yaml");
  fs::create_symlink(outside / "AndroidManifest.xml", root / "AndroidManifest.xml");
  auto brain = scan_project_brain(root.path().string());
  ASSERT_TRUE(brain);
  // The three file links are counted by name, along with lib/a.dart. ext leads outside, so
  // outside/lib/x.dart is not counted.
  EXPECT_EQ(brain->total_files, 4u);  // AndroidManifest.xml, lib/a.dart, lib/secret.dart, pubspec.yaml
  // lib/a.dart and the linked lib/secret.dart are code files, but only a.dart's line is read. The
  // linked pubspec and manifest give nothing either.
  EXPECT_EQ(brain->code_files, 2u);
  EXPECT_EQ(brain->lines_of_code, 1u);
  EXPECT_TRUE(brain->dependencies.empty());
  EXPECT_TRUE(brain->permissions.empty());
}

TEST(BrainScan, UnreadableAndNonUtf8CodeFilesAreCountedWithoutLines) {
  TempDir root;
  write_file(root / "lib/latin1_screen.dart", "caf\xE9\n");
  write_file(root / "lib/ok.dart", "ok\n");
  write_file(root / "lib/locked_service.dart", "a\nb\n");
  ::chmod((root / "lib/locked_service.dart").c_str(), 0);
  // A FIFO would block a read until a writer appeared, so the scan must count it without opening
  // it.
  ASSERT_EQ(::mkfifo((root / "lib/pipe.dart").c_str(), 0600), 0);  // never opened: a read would wait
  auto brain = scan_project_brain(root.path().string());
  ::chmod((root / "lib/locked_service.dart").c_str(), 0644);
  ASSERT_TRUE(brain);
  // All four dart files count as code, whether or not they could be read.
  EXPECT_EQ(brain->code_files, 4u);
  const bool root_reads_anything = ::geteuid() == 0;
  // The Latin-1 file is not valid UTF-8, so its lines are not counted, and the FIFO is not read.
  // Without root, only ok.dart's 1 line remains. Root ignores the mode-0 file's permission bits,
  // so its 2 lines are added, making 3.
  EXPECT_EQ(brain->lines_of_code, root_reads_anything ? 3u : 1u);
  // Classification comes from the path alone, so unread files are still listed as a screen or a
  // service.
  EXPECT_EQ(brain->screens, (std::vector<BrainFile>{{"lib/latin1_screen.dart", "screen"}}));
  EXPECT_EQ(brain->services, (std::vector<BrainFile>{{"lib/locked_service.dart", "service"}}));
}

TEST(BrainScan, AnalyzeProjectRepliesTheScan) {
  testing::AppFixture app;
  TempDir root;
  write_flutter_fixture(root.path());
  const Reply r = app.call("analyze_project", {{"projectPath", root.path().string()}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  // The command replies exactly the scan's JSON.
  EXPECT_EQ(r.value, Json(*scan_project_brain(root.path().string())));
  const Reply missing = app.call("analyze_project", {{"projectPath", (root / "nope").string()}});
  ASSERT_FALSE(missing.ok);
  // A failed scan replies an object holding just the message.
  EXPECT_EQ(missing.value, Json({{"message", "Not a directory: " + (root / "nope").string()}}));
}

}  // namespace
}  // namespace zorv::brain
