// The program killed in the middle of things, then started again on the same data folder: what the
// user finds, and whether the same work can be started again.
#include <gtest/gtest.h>

#include <signal.h>

#include <fmt/format.h>

#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;


std::string read_text(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec) ? read_file(p) : std::string();
}

// Killed while the agent's command runs: the program started again ends the command (nobody could
// see or stop it any more), shows the task as ended with the app, and takes the next request.
TEST(CrashJourneys, KilledWhileTheAgentRunsACommand) {
  Journey j("killed-mid-command");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  write_file(project / "slow.sh", "echo $$ > pid.txt\nexec sleep 300\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.provider().push(openai_stream({"Running it. ", markup("execute_command", {{"command", "sh slow.sh"}, {"requires_approval", "false"}})}));
  j.start();
  auto& ui = j.ui();
  open_project(j, "demo_app");
  ASSERT_TRUE(ui.click(*ui.wait_for_named("checkbox", "Auto-approve")));
  send(ui, "Run the slow script");
  ASSERT_TRUE(eventually([&] { return read_text(project / "pid.txt").find('\n') != std::string::npos; }, 30s));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.messages')?.innerText.includes('sh slow.sh') ?? false", 30s));
  j.screenshot("running");
  ASSERT_TRUE(j.kill_program());
  j.stop();
  // The command outlives the killed program until a start ends it (this one's, or that of another
  // test's program running meanwhile).
  const pid_t pid = std::stoi(read_text(project / "pid.txt"));

  j.provider().push(openai_stream({markup("attempt_completion", {{"result", "Done again"}})}));
  j.start();
  auto& again = j.ui();
  EXPECT_TRUE(eventually([&] { return process_gone_or_zombie(pid); }, 30s)) << "the killed program's command runs on";
  if (!process_gone_or_zombie(pid)) ::kill(pid, SIGKILL);
  // The command's card was saved as it started, though the program died within the second.
  auto ended = again.wait_until(
      "(document.querySelector('.messages')?.innerText ?? '').match(/Run the slow script[\\s\\S]*sh slow\\.sh[\\s\\S]*Ended with the app/) !== null", 30s);
  EXPECT_TRUE(ended) << page_text(again);
  EXPECT_TRUE(again.wait_until("document.querySelector('.status-strip').innerText.includes('Nothing running')"));
  j.screenshot("restarted");
  send(again, "Once more");
  auto done = again.wait_until("document.querySelector('.messages')?.innerText.includes('Done again') ?? false", 30s);
  EXPECT_TRUE(done) << page_text(again);
  j.screenshot("sent-again");
}

}  // namespace
}  // namespace zorv::testing
