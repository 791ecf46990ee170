/*
 * Tests which URLs count as openable and how the open_url command hands them to xdg-open. A fake
 * xdg-open in a ToolSandbox appends each invocation's argument count and bracketed arguments to a
 * log. The tests poll that log to check that an accepted URL arrives unchanged as exactly one
 * argument. They also check that refused URLs start no opener, that no shell interprets the URL
 * and that no child is left unreaped. open_url replies ok with null whether the URL was opened,
 * refused or the opener is missing.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/opener.h"
#include "support/app_fixture.h"
#include "support/fake_tools.h"

namespace zorv::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ToolSandbox;

TEST(Opener, OnlyWebMailAndPhoneLinksAreOpenable) {
  // The scheme is matched without regard to case. A scheme with nothing after it ("https:/"), a
  // path, an option-like string and an empty string are all refused.
  const std::pair<const char*, bool> cases[] = {
      {"https://flutter.dev", true},
      {"http://localhost:8080/x", true},
      {"mailto:dev@example.com", true},
      {"tel:+4912345", true},
      {"file:///etc/passwd", false},
      {"/usr/share/applications/evil.desktop", false},
      {"HTTPS://example.com", true},
      {"Mailto:dev@example.com", true},
      {"hTtP://x", true},
      {"TEL:+4912345", true},
      {"JavaScript:alert(1)", false},
      {"FILE:///etc/passwd", false},
      {"https:/", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(is_openable_url(url), ok) << url;
}

// Children of this process that ended and were not reaped.
int zombie_children() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name in /proc/PID/stat is in parentheses and may itself contain spaces or ')'.
    // Parsing therefore starts after the last ')', where the state and the parent pid come next.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    std::istringstream rest(line.substr(close + 1));
    rest >> state >> ppid;
    if (state == 'Z' && ppid == ::getpid()) ++n;
  }
  return n;
}

// A fake xdg-open that writes its argument count and arguments, one invocation per line.
struct RecordingOpener {
  // The script appends "$#", then " <arg>" for each argument, then a newline. One call with "x"
  // writes "1 <x>".
  explicit RecordingOpener(const ToolSandbox& box) : log(box.root() / "opened.log") {
    box.tool("xdg-open", "printf '%s' \"$#\" >> '" + log.string() + "'\nfor a in \"$@\"; do printf ' <%s>' \"$a\" >> '" +
                             log.string() + "'; done\necho >> '" + log.string() + "'");
  }
  // Polls every 10 ms until the log holds n lines or 10 seconds pass. It returns the text in
  // either case, so a missing call shows up as a mismatch, not a hang.
  std::string wait_for_lines(std::size_t n) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      std::string text = fs::exists(log) ? testing::read_file(log) : "";
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= n ||
          std::chrono::steady_clock::now() > deadline)
        return text;
      std::this_thread::sleep_for(10ms);
    }
  }
  fs::path log;
};

TEST(Opener, UrlReachesTheOpenerAsOneArgumentAndNothingElseRuns) {
  ToolSandbox box;
  RecordingOpener opener(box);
  const fs::path marker = box.root() / "pwned";
  // Holds pipes, separators and both kinds of command substitution, each of which would create the
  // marker file if a shell evaluated the URL.
  const std::string url = "https://example.com/?q=a&b|c;$(x)`touch " + marker.string() + "`;touch " + marker.string();
  testing::AppFixture app;
  const Reply r = app.call("open_url", {{"url", url}});
  EXPECT_TRUE(r.ok && r.value.is_null());
  EXPECT_EQ(opener.wait_for_lines(1), "1 <" + url + ">\n");
  EXPECT_FALSE(fs::exists(marker));
  // The opener ends on its own. This loop allows up to 5 s for it to be reaped before the zombie
  // count must be zero.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (zombie_children() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(zombie_children(), 0);
}

TEST(Opener, OpenUrlIgnoresSchemesThatCouldLaunchPrograms) {
  ToolSandbox box;
  RecordingOpener opener(box);
  testing::AppFixture app;
  for (const char* url : {"file:///etc/passwd", "/tmp/x.desktop", "smb://host/share", "a&b|c;$(x)"}) {
    const Reply r = app.call("open_url", {{"url", url}});
    EXPECT_TRUE(r.ok && r.value.is_null()) << url;
  }
  app.call("open_url", {{"url", "mailto:dev@example.com"}});
  // The refused ones were decided before the last call was made; give any stray child time to write.
  opener.wait_for_lines(1);
  std::this_thread::sleep_for(200ms);
  // Only the accepted mailto call may appear: four refused URLs produced no line.
  EXPECT_EQ(testing::read_file(opener.log), "1 <mailto:dev@example.com>\n");
}

TEST(Opener, MixedCaseSchemesReachTheOpenerUnchanged) {
  ToolSandbox box;
  RecordingOpener opener(box);
  testing::AppFixture app;
  for (const char* url : {"JavaScript:alert(1)", "FILE:///etc/passwd", "File:/tmp/x.desktop"}) {
    const Reply r = app.call("open_url", {{"url", url}});
    EXPECT_TRUE(r.ok && r.value.is_null()) << url;
  }
  // One at a time: the fake writes its line in pieces.
  std::size_t lines = 0;
  for (const char* url : {"HTTPS://Example.com/A?b=C", "Mailto:Dev@example.com"}) {
    EXPECT_TRUE(app.call("open_url", {{"url", url}}).ok) << url;
    opener.wait_for_lines(++lines);
  }
  std::this_thread::sleep_for(200ms);  // time for any stray opener to write
  // Each address as one argument, as written; the refused schemes never reach the opener.
  EXPECT_EQ(testing::read_file(opener.log), "1 <HTTPS://Example.com/A?b=C>\n1 <Mailto:Dev@example.com>\n");
}

TEST(Opener, MissingOpenerFailsTheCallButNotTheCommand) {
  // A sandbox with no tool added, so xdg-open cannot be found.
  ToolSandbox box;  // nothing on PATH
  const Status opened = open_in_browser("https://example.com");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "xdg-open not found on PATH");
  testing::AppFixture app;
  // The failure stays inside the command: the caller still gets ok with a null value.
  const Reply r = app.call("open_url", {{"url", "https://example.com"}});
  EXPECT_TRUE(r.ok && r.value.is_null());
}

}  // namespace
}  // namespace zorv::platform
