#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "base/utf8.h"
#include "support/fake_tools.h"
#include "support/temp_dir.h"

namespace zorv::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeTools;
using testing::TempDir;

ProcessSpec argv_spec(std::vector<std::string> argv) {
  ProcessSpec s;
  s.argv = std::move(argv);
  return s;
}
ProcessSpec sh(std::string script) { return argv_spec({"/bin/sh", "-c", std::move(script)}); }
RunOptions limits(std::optional<std::chrono::milliseconds> timeout, std::size_t head = kCaptureHeadBytes,
                  std::size_t tail = kCaptureTailBytes) {
  RunOptions o;
  o.timeout = timeout;
  o.head_bytes = head;
  o.tail_bytes = tail;
  return o;
}

ProcessOutput run_ok(const ProcessSpec& spec, RunOptions opts = {}) {
  auto r = run_process(spec, opts);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text);
  return r ? *r : ProcessOutput{};
}

bool wait_until_gone(pid_t pid, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (testing::process_gone_or_zombie(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(Interpreter, IsBashWhenPresentAndWrapsTheCommand) {
  const bool bash = ::access("/bin/bash", X_OK) == 0;
  EXPECT_EQ(command_interpreter_label(), bash ? "/bin/bash -c" : "/bin/sh -c");
  const auto argv = interpreter_argv("echo \"$0\"");
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_EQ(argv[2], "echo \"$0\"");
  auto out = run_ok(argv_spec(interpreter_argv("echo hi && echo there 1>&2")));
  EXPECT_EQ(out.stdout_text, "hi\n");
  EXPECT_EQ(out.stderr_text, "there\n");
}

TEST(RunProcess, ArgvIsPassedVerbatimWithoutAShell) {
  auto out = run_ok(argv_spec({"printf", "%s|", "a b", "$(touch x)", "'\""}));
  EXPECT_EQ(out.stdout_text, "a b|$(touch x)|'\"|");
  EXPECT_TRUE(out.success());
}

TEST(RunProcess, ExitCodesAndSignals) {
  struct Case {
    const char* script;
    int code;
    int signal;
  };
  for (const Case& c : {Case{"exit 0", 0, 0}, Case{"exit 3", 3, 0}, Case{"kill -9 $$", -1, 9}}) {
    auto out = run_ok(sh(c.script));
    EXPECT_EQ(out.ending, Ending::Exited) << c.script;
    EXPECT_EQ(out.status.code, c.code) << c.script;
    EXPECT_EQ(out.status.signal, c.signal) << c.script;
  }
}

TEST(RunProcess, WorkingFolderAndEnvironmentOverrides) {
  TempDir dir;
  testing::ScopedEnv removed("ZORV_TEST_REMOVED", "still here");
  ProcessSpec spec = sh("pwd; echo \"[$ZORV_TEST_SET]\"; echo \"[${ZORV_TEST_REMOVED-unset}]\"");
  spec.cwd = dir.path();
  spec.env = {{"ZORV_TEST_SET", "v=1"}, {"ZORV_TEST_REMOVED", std::nullopt}};
  auto out = run_ok(spec);
  EXPECT_EQ(out.stdout_text, dir.path().string() + "\n[v=1]\n[unset]\n");
}

TEST(RunProcess, SpawnFailuresAreErrors) {
  auto missing = run_process(argv_spec({"zorv-no-such-program"}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, os_error_text(ENOENT));

  ProcessSpec bad_cwd = sh("true");
  bad_cwd.cwd = "/nonexistent/zorv";
  auto r = run_process(bad_cwd);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("/nonexistent/zorv"), std::string::npos);
}

TEST(RunProcess, PathLookupUsesTheChildsPath) {
  FakeTools tools;
  tools.add("zorv-fake", "echo fake \"$@\"");
  ProcessSpec spec = argv_spec({"zorv-fake", "x"});
  spec.env = {{"PATH", tools.path_value()}};
  EXPECT_EQ(run_ok(spec).stdout_text, "fake x\n");
  EXPECT_EQ(find_in_path("zorv-fake", tools.path_value()), tools.dir() / "zorv-fake");
  EXPECT_EQ(find_in_path("zorv-fake", "/nonexistent"), std::nullopt);
  EXPECT_EQ(find_in_path("/bin/sh"), std::filesystem::path("/bin/sh"));
}

TEST(RunProcess, StdinFromStringOrDevNull) {
  std::string big(3 << 20, 'x');  // larger than any pipe buffer: writing and reading must interleave
  for (std::size_t i = 0; i < big.size(); i += 100) big[i] = '\n';
  ProcessSpec cat = argv_spec({"cat"});
  cat.stdin_mode = StdinMode::Data;
  cat.stdin_data = big;
  auto out = run_ok(cat, limits(std::nullopt, 8 << 20, 0));
  EXPECT_EQ(out.stdout_text.size(), big.size());
  EXPECT_TRUE(out.stdout_text == big);

  auto null_in = run_ok(argv_spec({"cat"}), limits(5s));
  EXPECT_EQ(null_in.ending, Ending::Exited);
  EXPECT_EQ(null_in.stdout_text, "");

  // A child that never reads its stdin must not block us.
  ProcessSpec ignores = argv_spec({"true"});
  ignores.stdin_mode = StdinMode::Data;
  ignores.stdin_data = big;
  EXPECT_TRUE(run_ok(ignores, limits(5s)).success());
}

TEST(RunProcess, BothStreamsReadTogetherAndMergedOnRequest) {
  // 1 MiB on stderr before anything on stdout: reading stdout alone would deadlock.
  auto spec = sh("head -c 1048576 /dev/zero | tr '\\0' e >&2; echo out; echo err >&2");
  auto out = run_ok(spec, limits(10s));
  EXPECT_EQ(out.ending, Ending::Exited);
  EXPECT_EQ(out.stdout_text, "out\n");
  EXPECT_EQ(out.stderr_text.size(), (1u << 20) + 4);

  auto merged_spec = sh("echo 1; echo 2 >&2; echo 3");
  merged_spec.merge_stderr = true;
  auto merged = run_ok(merged_spec);
  EXPECT_EQ(merged.stdout_text, "1\n2\n3\n");
  EXPECT_EQ(merged.stderr_text, "");
}

TEST(RunProcess, InvalidUtf8BecomesReplacementCharacter) {
  auto out = run_ok(sh("printf 'a\\377b\\303'"));
  EXPECT_EQ(out.stdout_text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(RunProcess, DescriptorsBeyondStdioAreClosedInTheChild) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(leaked, 3);
  // No listing of the whole folder: a shell setting up a pipeline holds pipe fds of its own, which
  // made that racy. The leaked number may be reused by the shell, but never for our /dev/null.
  const std::string fd = std::to_string(leaked);
  auto out = run_ok(sh("echo \"[$(readlink /proc/$$/fd/" + fd + ")]\"; readlink /proc/$$/fd/0 /proc/$$/fd/1"));
  ::close(leaked);
  EXPECT_FALSE(out.stdout_text.starts_with("[/dev/null]")) << out.stdout_text;
  // The shell's own fds 0-1 stay: /dev/null and the output pipe.
  EXPECT_NE(out.stdout_text.find("]\n/dev/null\npipe:"), std::string::npos) << out.stdout_text;
}

// This process ignores SIGPIPE (once it starts a child) and the calling thread may block signals;
// neither reaches the child, whose tools expect the defaults. (The C library's spawn leaves its own
// two internal signals, 32 and 33, ignored; a program using them installs its handlers.)
TEST(RunProcess, TheChildStartsWithDefaultSignalsAndNoneBlocked) {
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &old), 0);
  auto out = run_ok(argv_spec({"grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"}));
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  unsigned long long blocked = ~0ull, ignored = ~0ull;
  ASSERT_EQ(std::sscanf(out.stdout_text.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2) << out.stdout_text;
  EXPECT_EQ(blocked, 0u) << out.stdout_text;
  EXPECT_EQ(ignored & ~0x180000000ull, 0u) << out.stdout_text;
}

TEST(RunProcess, CaptureKeepsHeadAndTailWithAMarker) {
  auto out = run_ok(sh("printf 'HEAD-'; head -c 1000 /dev/zero | tr '\\0' m; printf -- '-TAIL'; echo e >&2"),
                    limits(std::nullopt, 5, 5));
  EXPECT_EQ(out.stdout_text, "HEAD-\n" + omitted_output_marker(1000) + "\n-TAIL");
  EXPECT_EQ(out.stdout_omitted, 1000u);
  EXPECT_EQ(out.stderr_text, "e\n");
  EXPECT_EQ(out.stderr_omitted, 0u);
  EXPECT_EQ(omitted_output_marker(12), "[... 12 bytes of output omitted ...]");

  // A character cut by either limit is dropped whole rather than turned into U+FFFD.
  auto cut = run_ok(sh("printf 'HEAD\\342\\202\\254'; head -c 1000 /dev/zero | tr '\\0' m; printf '\\342\\202\\254TAIL'"),
                    limits(std::nullopt, 5, 5));
  EXPECT_EQ(cut.stdout_text, "HEAD\n" + omitted_output_marker(1006) + "\nTAIL");
}

TEST(RunProcess, RawStdoutKeepsBytesUndecodedUpToTheHeadLimit) {
  RunOptions raw;
  raw.raw_stdout = true;
  auto out = run_ok(sh("printf 'A\\377\\000B'; printf '\\377' >&2"), raw);
  EXPECT_EQ(out.stdout_bytes, std::string("A\xFF\0B", 4));
  EXPECT_EQ(out.stdout_text, "");
  EXPECT_EQ(out.stderr_text, std::string(kReplacementChar));  // stderr is still text

  raw.head_bytes = 3;
  auto cut = run_ok(sh("printf 'abcdefgh'"), raw);
  EXPECT_EQ(cut.stdout_bytes, "abc");
  EXPECT_EQ(cut.stdout_omitted, 5u);
}

TEST(RunProcess, AnArgumentHoldingNulIsRefusedBeforeAnythingStarts) {
  TempDir dir;
  const auto marker = dir / "ran";
  auto r = run_process(argv_spec({"/bin/sh", "-c", "touch " + marker.string(), std::string("x\0y", 3)}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AppError::Kind::Io);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunProcess, EndlessWriterStaysBoundedUntilItsTimeOut) {
  RunOptions opts = limits(10s);  // ample to write more than is kept, also on a busy machine
  opts.kill_grace = 200ms;
  auto out = run_ok(sh("yes 0123456789"), opts);
  EXPECT_EQ(out.ending, Ending::TimedOut);
  EXPECT_LE(out.stdout_text.size(), kCaptureHeadBytes + kCaptureTailBytes + 100);
  EXPECT_GT(out.stdout_omitted, 0u);
}

struct Stopped {
  ProcessOutput out;
  std::chrono::steady_clock::duration took;
};
// Runs `spec` until a time-out or a cancel (from another thread) stops it after `after`.
Stopped run_until_stopped(const ProcessSpec& spec, bool by_cancel, std::chrono::milliseconds after,
                          std::chrono::milliseconds grace) {
  auto cancel = new_cancel_flag();
  RunOptions opts;
  opts.kill_grace = grace;
  if (by_cancel) {
    opts.cancel = cancel;
  } else {
    opts.timeout = after;
  }
  std::thread canceller;
  if (by_cancel) canceller = std::thread([&] {
      std::this_thread::sleep_for(after);
      cancel->store(true);
    });
  const auto start = std::chrono::steady_clock::now();
  Stopped s{run_ok(spec, opts), {}};
  s.took = std::chrono::steady_clock::now() - start;
  if (canceller.joinable()) canceller.join();
  EXPECT_EQ(s.out.ending, by_cancel ? Ending::Cancelled : Ending::TimedOut);
  return s;
}

TEST(RunProcess, TimeOutAndCancelKillTheWholeGroup) {
  FakeTools tools;
  // The grandchild ignores SIGTERM, so only the SIGKILL after the grace ends it.
  tools.add("spawner", "sh -c 'trap \"\" TERM; echo $$; exec sleep 1000' &\nwait");
  ProcessSpec spec = argv_spec({"spawner"});
  spec.env = {{"PATH", tools.path_value()}};
  for (bool by_cancel : {false, true}) {
    // Stopped once the grandchild had ample time to say who it is, also on a busy machine.
    const auto r = run_until_stopped(spec, by_cancel, 3s, 150ms);
    EXPECT_LT(r.took, 30s);
    const pid_t grandchild = std::stoi(r.out.stdout_text);
    EXPECT_TRUE(wait_until_gone(grandchild)) << "grandchild " << grandchild << " survived";
  }
}

TEST(RunProcess, KillDoesNotWaitOutTheGraceForDeadMembersNobodyReaped) {
  // Orphans are handed to a parent that may never reap them (a container's first process often
  // does not). Playing that parent here leaves the killed grandchild a zombie in the group.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (bool by_cancel : {false, true}) {
    SCOPED_TRACE(by_cancel ? "cancel" : "time-out");
    const auto r = run_until_stopped(sh("sleep 1000 & echo $!; wait"), by_cancel, 3s, 60s);
    EXPECT_LT(r.took, 30s) << "waited for the grace although every member was dead";
    const pid_t grandchild = std::stoi(r.out.stdout_text);
    EXPECT_TRUE(wait_until_gone(grandchild));
    ::waitpid(grandchild, nullptr, 0);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(Child, OwnProcessGroupAndLineReader) {
  auto child = Child::spawn(sh("cut -d' ' -f5 /proc/$$/stat; printf 'a\\r\\nb\\n' >&2; sleep 0.1; printf 'last'"));
  ASSERT_TRUE(child);
  std::vector<std::pair<Stream, std::string>> lines;
  OutputLine line;
  ReadStatus st;
  while ((st = child->read_line(line, 5s)) == ReadStatus::Line) lines.emplace_back(line.stream, line.text);
  EXPECT_EQ(st, ReadStatus::Eof);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::make_pair(Stream::Stdout, std::to_string(child->pid())));
  EXPECT_EQ(lines[1], std::make_pair(Stream::Stderr, std::string("a")));
  EXPECT_EQ(lines[2], std::make_pair(Stream::Stderr, std::string("b")));
  EXPECT_EQ(lines[3], std::make_pair(Stream::Stdout, std::string("last")));
  auto status = child->wait(5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success());
}

TEST(Child, NewSessionLeavesTheStartersSessionAndCanStillBeKilledAsAGroup) {
  // Fields 5 and 6 of /proc/PID/stat: process group and session.
  for (bool new_session : {false, true}) {
    SCOPED_TRACE(new_session ? "new session" : "process group only");
    auto spec = sh("cut -d' ' -f5,6 /proc/$$/stat; exec sleep 1000");
    spec.new_session = new_session;
    auto child = Child::spawn(spec);
    ASSERT_TRUE(child);
    OutputLine line;
    ASSERT_EQ(child->read_line(line, 5s), ReadStatus::Line);
    const std::string pid = std::to_string(child->pid());
    const std::string own_session = std::to_string(::getsid(0));
    EXPECT_EQ(line.text, pid + " " + (new_session ? pid : own_session));
    const auto status = child->kill_group(100ms);
    EXPECT_FALSE(status.exited());
  }
}

TEST(Child, ReadLineTimesOutAndCancelsAndStdinPipeWorks) {
  auto child = Child::spawn([] {
    auto s = argv_spec({"cat"});
    s.stdin_mode = StdinMode::Pipe;
    return s;
  }());
  ASSERT_TRUE(child);
  OutputLine line;
  EXPECT_EQ(child->read_line(line, 50ms), ReadStatus::TimedOut);
  auto cancel = new_cancel_flag();
  cancel->store(true);
  EXPECT_EQ(child->read_line(line, std::nullopt, cancel), ReadStatus::Cancelled);
  ASSERT_TRUE(child->write_stdin("r\n"));
  ASSERT_EQ(child->read_line(line, 5s), ReadStatus::Line);
  EXPECT_EQ(line.text, "r");
  child->close_stdin();
  EXPECT_EQ(child->read_line(line, 5s), ReadStatus::Eof);
  EXPECT_TRUE(child->wait(5s));
}

TEST(Child, DestroyingARunningChildKillsAndReapsIt) {
  pid_t pid;
  {
    auto child = Child::spawn(argv_spec({"sleep", "1000"}));
    ASSERT_TRUE(child);
    pid = child->pid();
    EXPECT_EQ(child->wait(50ms), std::nullopt);
  }
  EXPECT_EQ(testing::process_state(pid), std::nullopt);  // reaped: not even a zombie
}

TEST(Detached, WritesToTheGivenFileInItsOwnSessionAndIsReaped) {
  TempDir dir;
  const auto log = dir / "run.log";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  auto d = spawn_detached(sh("echo out; echo err >&2; cut -d' ' -f6 /proc/$$/stat; read x; echo \"[$x]\""), fd);
  ::close(fd);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->wait_exit(5s));
  EXPECT_EQ(testing::read_file(log), "out\nerr\n" + std::to_string(d->pid()) + "\n[]\n");
  EXPECT_EQ(testing::process_state(d->pid()), std::nullopt);
  EXPECT_TRUE(d->exit_status()->success());
}

TEST(Detached, SilentChildGetsNullStdio) {
  TempDir dir;
  const auto out = dir / "fds";
  auto d = spawn_detached_silent(sh("fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$fds\" >" + out.string()));
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->wait_exit(5s));
  EXPECT_EQ(testing::read_file(out), "/dev/null\n/dev/null\n/dev/null\n");
  EXPECT_EQ(testing::process_state(d->pid()), std::nullopt);
}

TEST(Detached, KillGroupEndsALongRunningChild) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto d = spawn_detached(argv_spec({"sleep", "1000"}), fd);
  ::close(fd);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->running());
  d->kill_group(200ms);
  ASSERT_TRUE(d->wait_exit(5s));
  EXPECT_EQ(d->exit_status()->signal, SIGTERM);
}

// What a program that died without stopping its work left running carries its owner's mark, down
// to the children of its children: a later start ends those, and nothing of a program still running
// (this one) nor anything unmarked.
TEST(OwnedProcesses, OnlyWhatAProgramNoLongerRunningLeftIsEnded) {
  // A program that ran and is gone: its pid and start, as its mark would name it.
  auto gone = Child::spawn(sh("cut -d' ' -f22 /proc/$$/stat"));
  ASSERT_TRUE(gone);
  OutputLine start;
  ASSERT_EQ(gone->read_line(start, 10s), ReadStatus::Line);
  const std::string gone_owner = std::to_string(gone->pid()) + "." + start.text;
  ASSERT_TRUE(gone->wait(10s));

  const struct {
    std::string name;
    std::optional<std::string> mark;  // the owner mark given, or none
    bool owned;                        // marked as this program's own
    bool ended;
  } cases[] = {
      {"left by a program that ended", gone_owner, false, true},
      {"left by a program whose pid another one has now", std::to_string(::getpid()) + ".1", false, true},
      {"this program's own", std::nullopt, true, false},
      {"not marked", std::nullopt, false, false},
  };
  std::vector<Child> children;
  std::vector<std::pair<pid_t, pid_t>> trees;  // the process and the child it started
  for (const auto& c : cases) {
    ProcessSpec spec = sh("sleep 300 & echo $!; wait");
    if (c.mark) spec.env = {{std::string(kOwnerVariable), *c.mark}};
    spec.owned = c.owned;
    auto child = Child::spawn(spec);
    ASSERT_TRUE(child) << c.name;
    OutputLine line;
    if (child->read_line(line, 10s) == ReadStatus::Line) {
      trees.emplace_back(child->pid(), std::stoi(line.text));
    } else {
      // Another program starting meanwhile (tests run side by side) ended it before it said its
      // child: what this case expects of the start below, done earlier.
      ASSERT_TRUE(c.ended) << c.name;
      trees.emplace_back(child->pid(), 0);
    }
    children.push_back(std::move(*child));
  }
  // Started by a program that itself inherited a dead program's mark: not that program's work.
  ASSERT_EQ(::setenv(std::string(kOwnerVariable).c_str(), gone_owner.c_str(), 1), 0);
  auto inherited = Child::spawn(sh("sleep 300"));
  ::unsetenv(std::string(kOwnerVariable).c_str());
  ASSERT_TRUE(inherited);
  // Another program's start may end some first: only what is left afterwards counts.
  end_orphaned_processes();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto [pid, grandchild] = trees[i];
    if (cases[i].ended) {
      EXPECT_TRUE(wait_until_gone(pid));
      if (grandchild > 0) {
        EXPECT_TRUE(wait_until_gone(grandchild));
      }
    } else {
      EXPECT_FALSE(testing::process_gone_or_zombie(pid));
      EXPECT_FALSE(testing::process_gone_or_zombie(grandchild));
      ::kill(grandchild, SIGKILL);
    }
  }
  // Checked once the ended ones are gone, so a kill sent with theirs would have landed by now.
  EXPECT_FALSE(testing::process_gone_or_zombie(inherited->pid()));
  ::kill(inherited->pid(), SIGKILL);
}

}  // namespace
}  // namespace zorv::platform
