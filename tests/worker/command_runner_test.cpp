#include "worker/command_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/fake_tools.h"
#include "support/terminal.h"
#include "support/temp_dir.h"

namespace zorv::worker {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

TEST(ChooseCommandMode, Table) {
  struct Case {
    std::string_view command;
    bool background;
    int timeout;
  };
  for (const Case& c : {
           Case{"flutter run -d emulator-5554", true, 0},
           Case{"python3 server.py &", true, 0},
           Case{"sleep 5 &  ", true, 0},
           Case{"NPM START", true, 0},
           Case{"npx invite-cli", true, 0},  // "vite" inside a longer word
           Case{"cd ios && pod install", false, 1800},
           Case{"npm install", false, 1800},
           Case{"./gradlew assembleDebug", false, 1800},
           Case{"flutter analyze", false, 300},
           Case{"echo a && echo b", false, 300},
       }) {
    const auto m = choose_command_mode(c.command);
    EXPECT_EQ(m.background, c.background) << c.command;
    if (!c.background) {
      EXPECT_EQ(m.timeout_secs, c.timeout) << c.command;
    }
  }
}

TEST(RunShellCommand, OutputThenErrorThenExitLine) {
  TempDir dir;
  struct Case {
    std::string_view command;
    std::string expected;
  };
  for (const Case& c : {
           Case{"echo out; echo err >&2; exit 3", "out\nerr\n\nCommand exited with code 3."},
           Case{"true", "(no output)\nCommand exited with code 0."},
           Case{"printf '  \\n'", "(no output)\nCommand exited with code 0."},
           Case{"pwd", dir.path().string() + "\n\nCommand exited with code 0."},
           Case{"printf 'a\\377'", "a\xEF\xBF\xBD\nCommand exited with code 0."},
           Case{"kill -9 $$", "(no output)\nCommand exited with code 137."},
           Case{"cat", "(no output)\nCommand exited with code 0."},  // stdin is empty, never waits
       }) {
    auto r = run_shell_command(dir.path(), c.command, c.command);
    ASSERT_TRUE(r) << c.command << ": " << r.error().text;
    EXPECT_EQ(*r, c.expected) << c.command;
  }
}

TEST(RunShellCommand, SpawnFailure) {
  auto r = run_shell_command("/nonexistent/zorv-project", "true", "true");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text.rfind("spawn failed: ", 0), 0u) << r.error().text;
}

TEST(RunShellCommand, TimeOutKillsTheCommandAndItsChildren) {
  TempDir dir;
  testing::FakeTools tools;
  tools.add("spawner", "sleep 1000 &\necho $$ $! > \"$1\"\nexec sleep 1000");
  const auto pid_file = dir / "grandchild.pid";
  const std::string command = tools.dir().string() + "/spawner " + pid_file.string();
  RunCommandOptions opts;
  opts.timeout_override = 3s;  // ample for the script to note its processes, also on a busy machine
  opts.kill_grace = 200ms;
  const auto start = std::chrono::steady_clock::now();
  auto r = run_shell_command(dir.path(), command, command, opts);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // not the commands' 1000 s
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "command timed out after 300s");
  std::istringstream pids(read_file(pid_file));
  pid_t script = 0, grandchild = 0;
  pids >> script >> grandchild;
  ASSERT_GT(script, 0);
  ASSERT_GT(grandchild, 0);
  for (pid_t pid : {script, grandchild}) EXPECT_TRUE(testing::wait_gone_or_zombie(pid)) << pid;
}

// A command the model asked for (or an instruction planted in a file it read) must not be able to
// print the program's own secrets, in the foreground or the background.
TEST(RunShellCommand, CommandsRunWithoutTheProgramsSecrets) {
  testing::ScopedEnv secret("GOOGLE_CLIENT_SECRET", "gcs-do-not-leak");
  testing::ScopedEnv key("ZORV_DEFAULT_PROVIDER_KEY", "sk-do-not-leak");
  TempDir dir;
  auto fg = run_shell_command(dir.path(), "env", "env");
  ASSERT_TRUE(fg) << fg.error().text;
  EXPECT_NE(fg->find("PATH="), std::string::npos);
  EXPECT_EQ(fg->find("do-not-leak"), std::string::npos);

  ASSERT_TRUE(run_shell_command(dir.path(), "env; echo END &", "env; echo END &"));
  const auto log = dir / ".zorv/run.log";
  for (int i = 0; i < 3000 && read_file(log).find("END") == std::string::npos; ++i) std::this_thread::sleep_for(10ms);
  const std::string bg = read_file(log);
  EXPECT_NE(bg.find("END"), std::string::npos);
  EXPECT_EQ(bg.find("do-not-leak"), std::string::npos);
}

TEST(RunShellCommand, CancelEndsTheCommand) {
  TempDir dir;
  RunCommandOptions opts;
  opts.cancel = platform::new_cancel_flag();
  opts.kill_grace = 200ms;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    opts.cancel->store(true);
  });
  auto r = run_shell_command(dir.path(), "sleep 100", "sleep 100", opts);
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, kCommandCancelled);
}

// Started from a terminal window, the program has a controlling terminal. A command that asks on
// it (a password for sudo, ssh's host key, git's user name) must fail at once: nobody answers
// there, and waiting would hold the task until its time-out.
TEST(RunShellCommand, APromptOnTheTerminalFailsAtOnce) {
  TempDir dir;
  testing::FakeTools tools;
  tools.add("sudo", "printf '[sudo] password for dev: ' >/dev/tty\nread -r pw </dev/tty || exit 1\necho ran");
  tools.add("ssh", "printf 'Are you sure you want to continue connecting (yes/no)? ' >/dev/tty\n"
                   "read -r answer </dev/tty || { echo 'Host key verification failed.' >&2; exit 255; }\necho connected");
  struct Case {
    std::string command;
    std::string ending;
  };
  for (const Case& c : {
           Case{tools.dir().string() + "/sudo apt-get install -y jq", "Command exited with code 1."},
           Case{tools.dir().string() + "/ssh git@example.com", "Host key verification failed.\n\nCommand exited with code 255."},
           Case{"read -r x </dev/tty; echo \"read: $?\"", "/dev/tty: No such device or address\n\nCommand exited with code 0."},
       }) {
    const std::string text = testing::in_terminal_session([&] {
      RunCommandOptions opts;
      opts.timeout_override = 60s;  // only a command stopped on the terminal comes near it
      opts.kill_grace = 200ms;
      auto r = run_shell_command(dir.path(), c.command, c.command, opts);
      return r ? *r : "error: " + r.error().text;
    });
    EXPECT_TRUE(text.ends_with(c.ending)) << c.command << ": " << text;
    EXPECT_EQ(text.find("ran"), std::string::npos) << text;
    EXPECT_EQ(text.find("connected"), std::string::npos) << text;
  }
}

// A commit without a message opens an editor, and nobody is there to close it: whichever editor the
// user's settings name, the command ends at once with git's own refusal rather than at its time-out.
TEST(RunShellCommand, AnEditorACommandOpensEndsAtOnce) {
  TempDir dir;
  testing::FakeTools tools;
  const std::string editor = tools.add("vi", "exec sleep 1000").string();  // as a terminal editor waits without one
  ASSERT_TRUE(run_shell_command(dir.path(), "git init -q && git config user.email dev@example.com && "
                                "git config user.name Dev && echo x > f && git add f", "git init"));
  for (const std::string_view variable : {"GIT_EDITOR", "VISUAL", "EDITOR", ""}) {
    std::optional<testing::ScopedEnv> set;
    if (!variable.empty()) set.emplace(std::string(variable), editor);
    const std::string command = variable.empty() ? "git -c core.editor=" + editor + " commit" : "git commit";
    RunCommandOptions opts;
    opts.timeout_override = 60s;  // only an editor left waiting comes near it
    opts.kill_grace = 200ms;
    auto r = run_shell_command(dir.path(), command, command, opts);
    ASSERT_TRUE(r) << variable << ": " << r.error().text;
    EXPECT_TRUE(r->ends_with("Aborting commit due to empty commit message.\n\nCommand exited with code 1.")) << variable << ": " << *r;
  }
}

TEST(BackgroundCommand, StartsDetachedWithTheLogAndTheShownCommand) {
  TempDir dir;
  const auto project = dir / "proj";
  fs::create_directories(project);
  auto r = run_shell_command(project, "echo started-$SECRET_VALUE && echo err >&2  & ", "echo started-{{vault:K}} && echo err >&2  & ");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r,
            "Started in the BACKGROUND (detached): `echo started-{{vault:K}} && echo err >&2`.\n"
            "It keeps running independently — output is logged to .zorv/run.log. The task is NOT blocked; do NOT "
            "wait on this command — proceed or finish the task.");
  const auto log = project / ".zorv/run.log";
  for (int i = 0; i < 3000 && read_file(log).size() < 13; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(log), "started-\nerr\n");

  // The next start truncates the log.
  ASSERT_TRUE(run_shell_command(project, "echo x &", "echo x &"));
  for (int i = 0; i < 3000 && read_file(log) != "x\n"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(log), "x\n");
}

TEST(BackgroundCommand, ProjectFolderNameIsNeverPartOfTheCommand) {
  TempDir dir;
  const auto project = dir / "a\"$(touch x)\"`touch y`";
  fs::create_directories(project);
  ASSERT_TRUE(run_shell_command(project, "echo ok &", "echo ok &"));
  const auto log = project / ".zorv/run.log";
  for (int i = 0; i < 3000 && read_file(log) != "ok\n"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(log), "ok\n");
  std::this_thread::sleep_for(50ms);
  for (const auto& where : {dir.path(), project, fs::current_path()}) {
    EXPECT_FALSE(fs::exists(where / "x")) << where;
    EXPECT_FALSE(fs::exists(where / "y")) << where;
  }
}

TEST(BackgroundCommand, UnusableLogFolderIsAFailure) {
  TempDir dir;
  testing::write_file(dir / "proj/.zorv", "a file where the folder should be");
  auto r = start_background_command(dir / "proj", "sleep 1", "sleep 1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text.rfind("failed to start background process: ", 0), 0u) << r.error().text;
}

// A cloned project can hold a linked .zorv: the log must not be written (or emptied) where it leads.
TEST(BackgroundCommand, ALinkedLogFolderOrLogIsRefusedAndWhatItLeadsToIsKept) {
  TempDir dir;
  testing::write_file(dir / "outside/run.log", "keep\n");
  const auto linked_folder = dir / "a";
  fs::create_directories(linked_folder);
  fs::create_directory_symlink(dir / "outside", linked_folder / ".zorv");
  const auto linked_log = dir / "b";
  fs::create_directories(linked_log / ".zorv");
  fs::create_symlink(dir / "outside/run.log", linked_log / ".zorv/run.log");
  for (const auto& project : {linked_folder, linked_log}) {
    auto r = start_background_command(project, "true", "true");
    ASSERT_FALSE(r) << project;
    EXPECT_EQ(r.error().text.rfind("failed to start background process: ", 0), 0u) << r.error().text;
  }
  // Opening the log empties it at once, before anything runs.
  EXPECT_EQ(read_file(dir / "outside/run.log"), "keep\n");
}

TEST(BackgroundCommand, LeavesNoZombie) {
  TempDir dir;
  ASSERT_TRUE(run_shell_command(dir.path(), "echo $$ > pid &", "echo $$ > pid &"));
  const auto pid_file = dir / "pid";
  for (int i = 0; i < 3000 && read_file(pid_file).empty(); ++i) std::this_thread::sleep_for(10ms);
  const pid_t pid = std::stoi(read_file(pid_file));
  // Reaped by us once it ends: the process disappears instead of staying a zombie.
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    gone = !testing::process_state(pid).has_value();
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "state " << testing::process_state(pid).value_or('?');
}

}  // namespace
}  // namespace zorv::worker
