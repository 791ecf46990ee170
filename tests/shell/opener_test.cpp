/*
 * Tests open_in_browser against a fake xdg-open placed first on PATH. The fake writes its argument
 * count and arguments to a file, then waits for a release file. This lets the test see that the
 * call returns while the opener still runs, that the address reached it as one unchanged argument,
 * and that the opener was never left as a child of the test.
 */
#include "platform/opener.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "shell/child.h"
#include "support/temp_dir.h"

namespace zorv::platform {
namespace {

using testing::TempDir;

// Sets PATH for its lifetime and then restores the old value, or an empty one when PATH was unset.
class PathGuard {
 public:
  explicit PathGuard(const std::string& path) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~PathGuard() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(OpenInBrowser, PassesTheAddressAsOneArgumentWithoutAShellAndDoesNotWait) {
  TempDir dir;
  const auto args = dir / "args";
  const auto release = dir / "release";
  const auto finished = dir / "finished";
  // The fake opener records its arguments, then stays until the test releases it.
  testing::write_file(dir / "bin" / "xdg-open",
                      "#!/bin/sh\n"
                      "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + args.string() + ".tmp'\n"
                      "mv '" + args.string() + ".tmp' '" + args.string() + "'\n"
                      "i=0; while [ ! -e '" + release.string() + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                      "touch '" + finished.string() + "'\n");
  // The script writes its arguments under a temporary name and moves them into place, so the test
  // never reads a half-written file. Its wait ends after 400 rounds of 0.05 s, about 20 s, even
  // without a release. owner_all makes it executable.
  std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
  PathGuard path((dir / "bin").string() + ":/usr/bin:/bin");

  // A shell would act on the spaces, $(...), backquotes, ;, |, quotes and * here; the pwned file
  // appears only if the $(touch ...) part runs.
  const std::string url = "https://example.com/a b?x=$(touch " + (dir / "pwned").string() + ")&y=`id`;z|w'q\"&r=*";
  auto opened = open_in_browser(url);
  ASSERT_TRUE(opened) << app_error_display(opened.error());
  EXPECT_FALSE(std::filesystem::exists(finished));  // returned while the opener still runs

  ASSERT_TRUE(testing::wait_until([&] { return std::filesystem::exists(args); }, std::chrono::seconds(10)));
  EXPECT_EQ(testing::read_file(args), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));

  testing::write_file(release, "");
  ASSERT_TRUE(testing::wait_until([&] { return std::filesystem::exists(finished); }, std::chrono::seconds(10)));
  // Nothing is left for us to reap: the opener was never our child.
  errno = 0;
  // waitpid(-1) failing with ECHILD means the test process has no children at all, whether running
  // or ended.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(OpenInBrowser, NoOpenerOnPathIsAnError) {
  TempDir dir;
  std::filesystem::create_directories(dir / "bin" / "xdg-open");  // a folder of that name is no program
  PathGuard path((dir / "bin").string());
  auto opened = open_in_browser("https://example.com/");
  ASSERT_FALSE(opened);
  // A directory named xdg-open is skipped by the PATH lookup, so the call reports no opener rather
  // than trying to run it.
  EXPECT_EQ(app_error_display(opened.error()), "xdg-open not found on PATH");
}

}  // namespace
}  // namespace zorv::platform
