#include "platform/shell_rules.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace zorv::platform {
namespace {

struct LinkCase {
  const char* address;
  const char* target;
  bool opens;
};

TEST(LinkRule, OnlyBlankTargetsWithOpenableAddressesGoToTheSystem) {
  const LinkCase cases[] = {
      {"https://example.com/", "_blank", true},
      {"http://example.com/a?b=c", "_blank", true},
      {"mailto:dev@example.com", "_blank", true},
      {"tel:+441234567", "_blank", true},
      {"https://example.com/", "", false},         // no target: the web view navigates
      {"https://example.com/", "_self", false},
      {"https://example.com/", "_BLANK", false},   // target compared exactly
      {"https://example.com/", "other", false},
      {"ftp://example.com/f", "_blank", false},
      {"file:///etc/passwd", "_blank", false},
      {"javascript:alert(1)", "_blank", false},
      {"zorv://app/index.html", "_blank", false},
      {"", "_blank", false},
      {"HTTPS://example.com/", "_blank", true},    // schemes are case-insensitive
      {"Mailto:dev@example.com", "_blank", true},
      {" https://example.com/", "_blank", false},
      {"https:", "_blank", false},
      {"https://", "_blank", true},
      {"mailto:", "_blank", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(opens_with_system(c.address, c.target), c.opens) << c.address << " target=" << c.target;
}

TEST(OwnPages, OnlyOurOriginAndInDevelopmentTheDevServer) {
  struct Case {
    const char* uri;
    bool dev;
    bool own;
  };
  const Case cases[] = {
      {"zorv://app/index.html", false, true},
      {"zorv://app", false, true},
      {"zorv://app/?x#y", false, true},
      {"zorv://app.evil.example/index.html", false, false},
      {"zorv://app@evil.example/", false, false},
      {"zorv://apps/", false, false},
      {"zorv://other/", false, false},
      {"https://example.com/", false, false},
      {"about:blank", false, false},
      {"", false, false},
      {"http://localhost:1420/", false, false},
      {"http://localhost:1420/", true, true},
      {"http://localhost:1420", true, true},
      {"http://localhost:14200/", true, false},
      {"http://localhost:1420.evil.example/", true, false},
      {"https://localhost:1420/", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_page(c.uri, c.dev), c.own) << c.uri << " dev=" << c.dev;
}

TEST(ViewLoads, OnlyOurPagesEmptyFramesAndLoopbackPreviews) {
  struct Case {
    const char* uri;
    bool dev;
    bool loads;
  };
  const Case cases[] = {
      {"zorv://app/index.html#/projects", false, true},
      {"http://localhost:1420/", true, true},
      {"http://localhost:1420/", false, false},
      {"about:blank", false, true},
      {"about:srcdoc", false, true},
      {"http://127.0.0.1:8080/", false, true},  // the web preview's frame
      {"http://127.0.0.1:8080", false, true},
      {"http://127.0.0.1/", false, true},
      {"http://127.0.0.1:8080/#/home?x=1", false, true},
      {"http://127.0.0.1:/", false, false},
      {"http://127.0.0.1:8080@evil.example/", false, false},
      {"http://127.0.0.1.evil.example/", false, false},
      {"https://127.0.0.1:8080/", false, false},
      {"file:///home/dev/notes.html", false, false},  // a file dropped from a file manager
      {"file:///home/dev/", false, false},
      {"https://example.com/", false, false},
      {"about:config", false, false},
      {"data:text/html,<p>x</p>", false, false},
      {"javascript:alert(1)", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(may_load_in_view(c.uri, c.dev), c.loads) << c.uri << " dev=" << c.dev;
}

TEST(Compositing, OnlyWhereAGpuOffersARenderNode) {
  zorv::testing::TempDir dir;
  const auto dri = dir.path() / "dri";
  EXPECT_FALSE(composites(dri)) << "no such folder";
  std::filesystem::create_directories(dri / "by-path");
  EXPECT_FALSE(composites(dri)) << "an empty folder";
  std::ofstream(dri / "card0").put('\n');
  EXPECT_FALSE(composites(dri)) << "a display card without a render node";
  std::ofstream(dri / "renderD128").put('\n');
  EXPECT_TRUE(composites(dri));
}

}  // namespace
}  // namespace zorv::platform
