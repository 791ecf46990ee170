/*
 * load_dotenv searches from a folder upward and loads the first .env that is a file. It sets only
 * variables not already present and stops at the first malformed line, keeping what came before.
 * parse_dotenv returns entries without setting anything. home_dir and app_data_dir derive folders
 * from the environment and reject values that aren't absolute. ScopedEnv and TempDir keep each
 * test's variables and files apart from the others.
 */
#include <gtest/gtest.h>


#include "platform/dotenv.h"
#include "platform/paths.h"
#include "support/fake_tools.h"
#include "support/temp_dir.h"

namespace zorv::platform {
namespace {

using zorv::testing::ScopedEnv;
using zorv::testing::TempDir;
using zorv::testing::write_file;

// A short name for reading a variable in the expectations.
std::optional<std::string> get(const char* k) { return env_var(k); }

TEST(Dotenv, NearestFileWinsAndParentIsUsedWhenNoneInTheFolder) {
  TempDir tmp;
  ScopedEnv env;
  env.set("ZT_NEAR", nullptr);
  env.set("ZT_FAR", nullptr);
  write_file(tmp / ".env", "ZT_FAR=parent\n");
  write_file(tmp / "a/.env", "ZT_NEAR=child\n");
  std::filesystem::create_directories(tmp / "a/b/c");
  std::filesystem::create_directories(tmp / "x/y");

  // From a/b/c the nearest file is a/.env, and it is returned.
  EXPECT_EQ(load_dotenv(tmp / "a/b/c"), tmp / "a/.env");
  EXPECT_EQ(get("ZT_NEAR"), "child");
  EXPECT_EQ(get("ZT_FAR"), std::nullopt);  // only one file is read

  // x/y has no file of its own, so the search goes up to the top .env.
  EXPECT_EQ(load_dotenv(tmp / "x/y"), tmp / ".env");
  EXPECT_EQ(get("ZT_FAR"), "parent");
}

// A variable already present wins even when it is empty. A folder named .env is not a file, so the
// search goes on to the parent.
TEST(Dotenv, ExistingVariablesWinAndAFolderNamedDotenvIsSkipped) {
  TempDir tmp;
  ScopedEnv env;
  env.set("ZT_KEEP", "from-env");
  env.set("ZT_EMPTY", "");
  env.set("ZT_NEW", nullptr);
  write_file(tmp / ".env", "ZT_KEEP=from-file\nZT_EMPTY=from-file\nZT_NEW=from-file\n");
  std::filesystem::create_directories(tmp / "w/.env");
  EXPECT_EQ(load_dotenv(tmp / "w"), tmp / ".env");
  EXPECT_EQ(get("ZT_KEEP"), "from-env");
  EXPECT_EQ(get("ZT_EMPTY"), "");
  EXPECT_EQ(get("ZT_NEW"), "from-file");
}

TEST(Dotenv, ValuesQuotesCommentsAndExport) {
  const struct {
    const char* line;
    const char* value;  // nullptr: the line is malformed
  } cases[] = {
      {"ZT_V=plain", "plain"},
      {"ZT_V = spaced", "spaced"},
      {"  ZT_V=indented  ", "indented"},
      {"export ZT_V=exported", "exported"},
      {"export\tZT_V=tab", "tab"},
      {"ZT_V=", ""},
      {"ZT_V=   # only a comment", ""},
      {"ZT_V=value # comment", "value"},
      {"ZT_V=value#not-a-comment", "value#not-a-comment"},
      {"ZT_V='single $ZT_X \\n'", "single $ZT_X \\n"},
      {"ZT_V=\"double \\\"q\\\" \\\\ \\n end\"", "double \"q\" \\ \n end"},
      {"ZT_V=\"quoted\" # comment", "quoted"},
      {"ZT_V=my\\ value", "my value"},
      {"ZT_V=a'b c'd", "ab cd"},
      {"ZT_V=${ZTBASE}/x", "base/x"},
      {"ZT_V=$ZTBASE", "base"},
      {"ZT_V=\\$ZTBASE", "$ZTBASE"},
      {"ZT_V=two words", nullptr},
      {"ZT_V=\"unclosed", nullptr},
      {"ZT_V=\"bad \\t escape\"", nullptr},
      {"ZT_V=${ZTBASE", nullptr},
      {"ZT V=x", nullptr},
      {"=x", nullptr},
      {"1ZT=x", nullptr},
      {"export ZT_V", nullptr},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    ScopedEnv env;
    env.set("ZT_V", nullptr);
    env.set("ZTBASE", "base");
    // A line follows each case, so a malformed case shows it stopped the loading: ZT_AFTER stays
    // unset only then.
    write_file(tmp / ".env", std::string(c.line) + "\nZT_AFTER=1\n");
    env.set("ZT_AFTER", nullptr);
    load_dotenv(tmp.path());
    if (c.value) {
      EXPECT_EQ(get("ZT_V"), c.value) << c.line;
      EXPECT_EQ(get("ZT_AFTER"), "1") << c.line;
    } else {
      EXPECT_EQ(get("ZT_V"), std::nullopt) << c.line;
      EXPECT_EQ(get("ZT_AFTER"), std::nullopt) << c.line;
    }
  }
}

// A file saved by a Windows editor: a byte-order mark before the first name, CR LF line ends.
TEST(Dotenv, AFileWithAByteOrderMarkAndWindowsLineEndsLoadsWhole) {
  TempDir tmp;
  ScopedEnv env;
  for (const char* k : {"ZT_W1", "ZT_W2"}) env.set(k, nullptr);
  // The byte-order mark and the CR before each LF are dropped, and the comment line is skipped.
  write_file(tmp / ".env", "\xEF\xBB\xBFZT_W1=one\r\n# note\r\nZT_W2=\"two\"\r\n");
  load_dotenv(tmp.path());
  EXPECT_EQ(get("ZT_W1"), "one");
  EXPECT_EQ(get("ZT_W2"), "two");
}

TEST(Dotenv, MalformedMiddleLineStopsLoadingButKeepsEarlierLines) {
  TempDir tmp;
  ScopedEnv env;
  for (const char* k : {"ZT_1", "ZT_2", "ZT_3", "ZT_4"}) env.set(k, nullptr);
  // A double-quoted value may span lines; the bad line after it keeps ZT_3 from loading.
  write_file(tmp / ".env",
             "# settings\n\nZT_1=one\nZT_2=\"multi\nline\"\nthis line is wrong\nZT_3=three\n");
  load_dotenv(tmp.path());
  EXPECT_EQ(get("ZT_1"), "one");
  EXPECT_EQ(get("ZT_2"), "multi\nline");
  EXPECT_EQ(get("ZT_3"), std::nullopt);

  // Later lines see earlier ones; a line that is not UTF-8 ends the loading too.
  write_file(tmp / ".env", "ZT_3=a\nZT_4=${ZT_3}b\nZT_1=\xFF\n");
  // ZT_1 still holds "one" from the earlier load, so it is cleared to show the line that is not
  // UTF-8 sets nothing.
  env.set("ZT_1", nullptr);
  load_dotenv(tmp.path());
  EXPECT_EQ(get("ZT_4"), "ab");
  EXPECT_EQ(get("ZT_1"), std::nullopt);
}

// Parsing alone sets nothing: later lines see earlier ones, the environment wins in a substitution,
// and a value holding a NUL ends the reading as it ends the loading.
TEST(Dotenv, ParsingReadsEntriesInOrderAndSetsNothing) {
  ScopedEnv env;
  for (const char* k : {"ZT_P1", "ZT_P2", "ZT_P3", "ZT_P4"}) env.set(k, nullptr);
  env.set("ZTBASE", "base");
  // The second part is built with a length of 22 so the NUL stays in the text. It ends the reading
  // inside ZT_P4, so neither ZT_P4 nor ZT_P5 appears. In ZT_P2, ${ZT_P1} takes the file's "a",
  // while $ZTBASE takes the environment's "base" over the file's "file".
  const std::string text = std::string("ZT_P1=a\nZTBASE=file\nZT_P2=${ZT_P1}b$ZTBASE\nZT_P3=\"x\ny\"\n") +
                           std::string("ZT_P4=a\0b\nZT_P5=after\n", 22);
  const std::vector<DotenvEntry> expected = {
      {"ZT_P1", "a"}, {"ZTBASE", "file"}, {"ZT_P2", "abbase"}, {"ZT_P3", "x\ny"}};
  EXPECT_EQ(parse_dotenv(text), expected);
  EXPECT_EQ(get("ZT_P1"), std::nullopt);
  // Nothing was set: ZT_P1 is still unset and ZTBASE keeps its value from the environment.
  EXPECT_EQ(get("ZTBASE"), "base");
}

TEST(Dotenv, NoFileAnywhereSetsNothing) {
  TempDir tmp;
  // /tmp and / hold no .env on a test machine; the search simply ends.
  if (std::filesystem::exists("/tmp/.env") || std::filesystem::exists("/.env")) GTEST_SKIP();
  EXPECT_EQ(load_dotenv(tmp.path()), std::nullopt);
}

// HOME is used when it is absolute, non-empty valid text, and USERPROFILE otherwise. When both are
// unset or empty the result is nullopt.
TEST(Paths, HomeDirPrefersHomeThenUserProfile) {
  ScopedEnv env;
  env.set("USERPROFILE", "/profile");
  env.set("HOME", "/home/dev");
  EXPECT_EQ(home_dir(), std::filesystem::path("/home/dev"));
  // An empty, relative or non-text HOME would make created folders land wherever the program runs.
  for (const char* unusable : {"", "relative/home", "home", "/home/\xff"}) {
    env.set("HOME", unusable);
    EXPECT_EQ(home_dir(), std::filesystem::path("/profile")) << "HOME=" << unusable;
  }
  env.set("HOME", nullptr);
  EXPECT_EQ(home_dir(), std::filesystem::path("/profile"));
  env.set("USERPROFILE", "");
  EXPECT_EQ(home_dir(), std::nullopt);
  env.set("USERPROFILE", nullptr);
  EXPECT_EQ(home_dir(), std::nullopt);
}

// XDG_DATA_HOME is used only when absolute, and otherwise HOME/.local/share. The id must be a
// single, non-blank path part other than "..".
TEST(Paths, DataFolderFollowsXdgRules) {
  ScopedEnv env;
  env.set("HOME", "/home/u");
  const struct {
    const char* xdg;
    const char* id;
    std::optional<std::string> dir;
  } cases[] = {
      {"/data", "dev.zorv.desktop", "/data/dev.zorv.desktop"},
      {nullptr, "dev.zorv.desktop", "/home/u/.local/share/dev.zorv.desktop"},
      {"", "dev.zorv.desktop", "/home/u/.local/share/dev.zorv.desktop"},
      {"relative/data", "dev.zorv.desktop", "/home/u/.local/share/dev.zorv.desktop"},
      {"/data", "", std::nullopt},
      {"/data", "  ", std::nullopt},
      {"/data", "a/b", std::nullopt},
      {"/data", "..", std::nullopt},
  };
  for (const auto& c : cases) {
    env.set("XDG_DATA_HOME", c.xdg);
    auto dir = app_data_dir(c.id);
    EXPECT_EQ(dir ? std::optional<std::string>(dir->string()) : std::nullopt, c.dir)
        << (c.xdg ? c.xdg : "(unset)") << " " << c.id;
  }
  // Without HOME the account's home folder is used.
  env.set("XDG_DATA_HOME", nullptr);
  env.set("HOME", nullptr);
  auto dir = app_data_dir("dev.zorv.desktop");
  ASSERT_TRUE(dir);
  // Even from the account's home folder the result is absolute and ends with the id.
  EXPECT_TRUE(dir->is_absolute());
  EXPECT_EQ(dir->filename(), "dev.zorv.desktop");
}

}  // namespace
}  // namespace zorv::platform
