#include <gtest/gtest.h>

#include "android_sandbox.h"
#include "devices/system_images.h"

namespace zorv::devices {
namespace {

using testing::AndroidSandbox;
using testing::FakeCall;

TEST(SystemImages, EntriesOfOnePath) {
  struct Case {
    const char* path;
    std::int32_t level;
    const char* tag;
    const char* abi;
    const char* display;
  };
  // A level is taken only from "android-" followed by an optional '+' and decimal digits that fit
  // in int32; anything else gives 0. The display reads "API n" only when the level is above 0, and
  // otherwise shows the raw segment. So -3 keeps its level but shows "android--3", while
  // 2147483648 does not fit and gives 0. Missing tag or ABI parts are empty, and parts after the
  // fourth are ignored.
  const Case cases[] = {
      {"system-images;android-34;google_apis;x86_64", 34, "google_apis", "x86_64", "API 34 · google_apis · x86_64"},
      {"system-images;android-TiramisuPrivacySandbox;google_apis;x86_64", 0, "google_apis", "x86_64",
       "android-TiramisuPrivacySandbox · google_apis · x86_64"},
      {"system-images;android-Baklava;google_apis;arm64-v8a", 0, "google_apis", "arm64-v8a",
       "android-Baklava · google_apis · arm64-v8a"},
      {"system-images;android-34", 34, "", "", "API 34 ·  · "},
      {"system-images;", 0, "", "", " ·  · "},
      {"system-images;android-+7;t;a;extra", 7, "t", "a", "API 7 · t · a"},
      {"system-images;android--3;t;a", -3, "t", "a", "android--3 · t · a"},
      {"system-images;android-0;t;a", 0, "t", "a", "android-0 · t · a"},
      {"system-images;android-;t;a", 0, "t", "a", "android- · t · a"},
      {"system-images;android-+;t;a", 0, "t", "a", "android-+ · t · a"},
      {"system-images;android-+-1;t;a", 0, "t", "a", "android-+-1 · t · a"},
      {"system-images;android-2147483648;t;a", 0, "t", "a", "android-2147483648 · t · a"},
      {"system-images;android-2147483647;t;a", 2147483647, "t", "a", "API 2147483647 · t · a"},
      {"system-images;34;t;a", 0, "t", "a", "34 · t · a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each path is wrapped as a table row with two leading spaces and more columns. With no
    // section heading before it, the entry is not installed.
    const auto images = parse_system_images(std::string("  ") + c.path + " | 1 | Some image\n");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], (SystemImage{c.path, c.level, c.tag, c.abi, false, c.display}));
  }
}

TEST(SystemImages, SectionsDecideWhatIsInstalled) {
  // Headings match without regard to case, and a package listed both as available and installed
  // becomes one installed entry. Rows under "Available Updates" still count, while separator and
  // column-title rows are skipped.
  const auto images = parse_system_images(
      "Available Packages:\n"
      "  system-images;android-30;default;x86 | 1 | x\n"
      "INSTALLED PACKAGES:\n"
      "  system-images;android-30;default;x86 | 1 | x\n"
      "Available Updates:\n"
      "  system-images;android-29;default;x86 | 2 | 3\n"
      "  -------   | ------- | -------\n"
      "  Path      | Version | Description\n");
  EXPECT_EQ(images, (std::vector<SystemImage>{{"system-images;android-30;default;x86", 30, "default", "x86", true,
                                               "API 30 · default · x86"},
                                              {"system-images;android-29;default;x86", 29, "default", "x86", false,
                                               "API 29 · default · x86"}}));
}

TEST(SystemImages, RecordedListingSortedWithItsCrHeading) {
  AndroidSandbox android({"sdkmanager"});
  auto images = list_system_images();
  ASSERT_TRUE(images) << images.error().text;
  std::vector<std::pair<std::string, bool>> got;
  // The expected order puts higher API levels first, breaks ties by package name, and puts named
  // levels, parsed as 0, last.
  for (const auto& i : *images) got.emplace_back(i.package, i.installed);
  // The installed heading follows a progress redraw on the same line: it must still count.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                     {"system-images;android-35;google_apis_playstore;x86_64", false},
                     {"system-images;android-34;google_apis;arm64-v8a", false},
                     {"system-images;android-34;google_apis;x86_64", true},
                     {"system-images;android-33;google_apis;arm64-v8a", false},
                     {"system-images;android-33;google_apis;x86_64", false},
                     {"system-images;android-Baklava;google_apis;x86_64", false},
                     {"system-images;android-TiramisuPrivacySandbox;google_apis_playstore;x86_64", false},
                 }));
  EXPECT_EQ(android.calls(), (std::vector<FakeCall>{{"sdkmanager", {"--list"}}}));
  // In JSON the level is written as api_level, with the fields in this order.
  EXPECT_EQ(Json(images->at(2)).dump(),
            R"({"package":"system-images;android-34;google_apis;x86_64","api_level":34,"tag":"google_apis",)"
            R"("abi":"x86_64","installed":true,"display":"API 34 · google_apis · x86_64"})");
}

TEST(SystemImages, ErrorsOfTheRun) {
  {
    AndroidSandbox android({});
    EXPECT_EQ(list_system_images().error().text, "sdkmanager not found — install Android command-line tools");
  }
  {
    // A failing run is parsed too: its stderr is only more lines.
    testing::ToolSandbox sandbox;
    // The heading goes to stdout, the package row to stderr, and the tool exits with 1.
    sandbox.tool("sdkmanager", "echo 'Installed packages:'; echo '  system-images;android-31;t;a | 1' >&2; exit 1");
    auto images = list_system_images();
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 1u);
    // The stderr row comes after the stdout heading, so the entry counts as installed.
    EXPECT_TRUE(images->at(0).installed);
  }
  {
    // A failing run that lists nothing says why instead of passing for an SDK without images.
    const std::pair<const char*, const char*> cases[] = {
        {"echo 'ERROR: JAVA_HOME is set to an invalid directory: /gone' >&2; exit 1",
         "ERROR: JAVA_HOME is set to an invalid directory: /gone"},
        {"echo 'Installed packages:'; echo 'Warning: Could not create settings' >&2; exit 1",
         "Installed packages:\nWarning: Could not create settings"},
        {"exit 3", "sdkmanager --list failed"},
    };
    // With nothing listed, the error text is the tool's output without its last line feed, stdout
    // before stderr. A fixed message is used when there was no output at all.
    for (const auto& [body, message] : cases) {
      testing::ToolSandbox sandbox;
      sandbox.tool("sdkmanager", body);
      auto r = list_system_images();
      ASSERT_FALSE(r) << body;
      EXPECT_EQ(r.error().text, message);
    }
    // A run that succeeds with nothing listed is an SDK without images.
    testing::ToolSandbox sandbox;
    sandbox.tool("sdkmanager", "echo 'Installed packages:'");
    auto none = list_system_images();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
  }
  {
    testing::ToolSandbox sandbox;
    sandbox.tool("sdkmanager", "/bin/sleep 30");
    // All three limits are one second, so the 30-second sleep ends as TimedOut.
    auto r = list_system_images({std::chrono::seconds(1), std::chrono::seconds(1), std::chrono::seconds(1)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::TimedOut);
    EXPECT_EQ(r.error().text, "sdkmanager timed out after 1 s");
  }
}

}  // namespace
}  // namespace zorv::devices
