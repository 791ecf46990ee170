// The scan's text rules, driven by tables of sample paths, files and lines.
#include <gtest/gtest.h>

#include "brain/rules.h"

namespace zorv::brain {
namespace {

using Names = std::vector<std::string>;

TEST(BrainRules, PathClasses) {
  struct Case {
    const char* lower_path;
    const char* kind;  // nullptr: neither
  };
  // path_kind takes an already lowercased path and matches words anywhere inside it. Screen words
  // are checked before service words, so api_page is a screen. Capital becomes a service through
  // the "api" inside it. Words such as activity, viewcontroller and fragment mark screens.
  // Repository and provider mark services.
  const Case cases[] = {
      {"lib/screens/home.dart", "screen"},
      {"lib/api/rest_client.dart", "service"},
      {"lib/pages/api_page.dart", "screen"},  // screen words are tested first
      {"lib/models/user.dart", nullptr},
      {"app/src/main/java/mainactivity.java", "screen"},
      {"ios/runner/loginviewcontroller.swift", "screen"},
      {"app/ui/settingsfragment.kt", "screen"},
      {"lib/data/user_repository.dart", "service"},
      {"lib/state/auth_provider.dart", "service"},
      {"src/services/push.ts", "service"},
      {"src/capital.ts", "service"},  // "api" inside a word counts
      {"lib/main.dart", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lower_path);
    const auto kind = path_kind(c.lower_path);
    if (c.kind) {
      EXPECT_EQ(kind, c.kind);
    } else {
      EXPECT_EQ(kind, std::nullopt);
    }
  }
  // The extension is given without its dot, and the match is case-sensitive, so "KT" is rejected
  // while "kt" is accepted.
  for (const char* ext : {"m", "mm", "kt", "kts", "ts", "tsx", "js", "jsx", "dart", "java", "swift"})
    EXPECT_TRUE(is_code_extension(ext)) << ext;
  for (const char* ext : {"", "md", "json", "yaml", "py", "c", "KT", "d"}) EXPECT_FALSE(is_code_extension(ext)) << ext;
}

TEST(BrainRules, PubspecDependencies) {
  struct Case {
    const char* name;
    const char* text;
    Names names;
  };
  // The block opens only at an unindented "dependencies:" line, and only the first such block is
  // read. An unindented non-comment line or a tab-indented line ends it. Names are the keys at the
  // block's entry indentation, whether that is two spaces or four, and deeper keys such as git and
  // url are skipped. flutter is not listed. Comment lines and blank lines are passed over, and CR
  // is removed. A bare word without a colon still counts, but an empty name does not.
  const Case cases[] = {
      {"flutter with its sdk key, then the next top-level key ends the block",
       "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n  intl: ^0.19.0\n  provider: ^6.0.0\n"
       "dev_dependencies:\n  flutter_test:\n    sdk: flutter\n",
       {"intl", "provider"}},
      {"a git source's keys are no dependencies",
       "dependencies:\n  my_pkg:\n    git:\n      url: https://example.com/x.git\n      ref: main\n  http: any\n",
       {"my_pkg", "http"}},
      {"a path source at four spaces", "dependencies:\n    local:\n      path: ../local\n    dio: ^5.0.0\n",
       {"local", "dio"}},
      {"comment lines neither count nor end the block",
       "dependencies:\n# pinned for the release\n  intl: any\n  # provider: ^6.0.0\n  http: any\n",
       {"intl", "http"}},
      {"blank lines and CRLF line ends", "dependencies:\r\n  a: 1\r\n\r\n  b: 2\r\nflutter:\r\n  uses-material-design: true\r\n",
       {"a", "b"}},
      {"a tab-indented line ends the block", "dependencies:\n  a: 1\n\tb: 2\n  c: 3\n", {"a"}},
      {"only the first block counts", "dependencies:\n  a: 1\nother: x\ndependencies:\n  b: 2\n", {"a"}},
      {"an indented dependencies key opens nothing", "  dependencies:\n  a: 1\n", {}},
      {"entries without a colon are names too", "dependencies:\n  bare\n  : empty\n", {"bare"}},
      {"no block", "name: app\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pubspec_dependencies(c.text), c.names);
  }
}

TEST(BrainRules, PackageJsonDependencies) {
  struct Case {
    const char* text;
    Names names;
  };
  // Only an object under "dependencies" gives names, listed in file order, not sorted. A JSON
  // array, text that is not JSON, or an empty text gives an empty list with no error.
  const Case cases[] = {
      {R"({"name":"app","dependencies":{"react":"18","axios":"1"},"devDependencies":{"jest":"29"}})", {"react", "axios"}},
      {R"({"dependencies":[]})", {}},
      {R"(["dependencies"])", {}},
      {R"({"dependencies":{"a":"1"})", {}},  // not JSON
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(package_json_dependencies(c.text), c.names);
  }
}

TEST(BrainRules, ManifestPermissionsAndSchemes) {
  struct Case {
    const char* line;
    Names permissions;
    Names schemes;
  };
  // A permission needs the "android.permission." prefix with a non-empty name after it, which may
  // hold non-ASCII letters. The uses-permission-sdk-23 tag counts, but a permission tag does not.
  // A scheme needs android:scheme=" written without spaces around the equals sign, a closing quote
  // and a non-empty value.
  const Case cases[] = {
      {R"(<uses-permission android:name="android.permission.INTERNET" />)", {"INTERNET"}, {}},
      {R"(  <uses-permission android:name="android.permission.ACCESS_FINE_LOCATION"/>  )", {"ACCESS_FINE_LOCATION"}, {}},
      {R"(<uses-permission-sdk-23 android:name="android.permission.CAMERA"/>)", {"CAMERA"}, {}},
      {R"(<uses-permission android:name="android.permission.ÜBER_1"/>)", {"ÜBER_1"}, {}},
      {R"(<uses-permission android:name="com.example.permission.C2D"/>)", {}, {}},
      {R"(<permission android:name="android.permission.X"/>)", {}, {}},
      {R"(<uses-permission android:name="android.permission."/>)", {}, {}},
      {R"(<data android:scheme="myapp" android:host="open" />)", {}, {"myapp"}},
      {R"(<data android:scheme="https" android:host="example.com"/>)", {}, {"https"}},
      {R"(<data android:scheme="" />)", {}, {}},
      {R"(<data android:scheme="unclosed)", {}, {}},
      {R"(<data android:scheme = "spaced" />)", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto facts = manifest_facts(c.line);
    EXPECT_EQ(facts.permissions, c.permissions);
    EXPECT_EQ(facts.schemes, c.schemes);
  }
  // Lines of a whole manifest are read one by one, and the schemes stay in the order written.
  const auto both = manifest_facts("<a>\n  <uses-permission android:name=\"android.permission.INTERNET\"/>\n"
                                   "  <data android:scheme=\"app\"/>\n  <data android:scheme=\"https\"/>\n</a>\n");
  EXPECT_EQ(both.permissions, Names{"INTERNET"});
  EXPECT_EQ(both.schemes, (Names{"app", "https"}));
}

TEST(BrainRules, GradleApplicationIds) {
  struct Case {
    const char* text;
    std::vector<std::string_view> ids;
  };
  // The property must start its line, after any indentation, and be followed by white space, an
  // equals sign or a quote. Both quote kinds work. applicationIdSuffix, an empty value and a
  // commented line give nothing. A repeated id is listed once, at its first place. CRLF line ends
  // and a last line without a line feed are still read.
  const Case cases[] = {
      {"        applicationId \"com.example.app\"\n", {"com.example.app"}},
      {"applicationId = \"com.example.app\"\n", {"com.example.app"}},
      {"applicationId 'com.example.app'\n", {"com.example.app"}},
      {"applicationId=\"com.example.app\"\n", {"com.example.app"}},
      {"applicationId\t\"com.example.tab\"\n", {"com.example.tab"}},
      {"applicationIdSuffix '.debug'\n", {}},
      {"applicationIdSuffix = \".debug\"\n", {}},
      {"applicationId\n", {}},
      {"applicationId \"\"\n", {}},
      {"// applicationId \"commented\"\n", {}},
      {"applicationId \"a.b\"\napplicationId 'a.b'\nflavor { applicationId \"c.d\" }\napplicationId \"c.d\"\n",
       {"a.b", "c.d"}},
      // Lines that name the property after something else are passed over, whatever follows on them.
      {"x = applicationId \"no\"\r\n  applicationId \"e.f\"\r\nlast applicationId\napplicationId \"g.h\"", {"e.f", "g.h"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(gradle_application_ids(c.text), c.ids);
  }
}

}  // namespace
}  // namespace zorv::brain
