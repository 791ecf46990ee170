// A child's output pipe read by a reader of its own, writing to a child's stdin without waiting, and
// what a write to a child that is gone does to this process.
#include "platform/output_pipe.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/process.h"
#include "support/fake_tools.h"

namespace zorv::platform {
namespace {

using namespace std::chrono_literals;

Child spawn_sh(const std::string& script, StdinMode stdin_mode = StdinMode::Null) {
  ProcessSpec s;
  s.argv = {"/bin/sh", "-c", script};
  s.stdin_mode = stdin_mode;
  auto c = Child::spawn(s);
  EXPECT_TRUE(c) << (c ? "" : c.error().text);
  return std::move(*c);
}

std::vector<std::string> read_all(OutputPipe& pipe, std::size_t max_bytes) {
  std::vector<std::string> lines;
  std::string line;
  while (pipe.read_line(line, max_bytes) == ReadStatus::Line) lines.push_back(line);
  return lines;
}

TEST(OutputPipe, SplitsLinesAndCutsLongOnesWhereACharacterStarts) {
  struct Case {
    const char* name;
    std::string printf_format;  // what the child prints, as printf's format
    std::size_t max_bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"line ends", "a\\nb\\r\\n\\nc", 64, {"a", "b", "", "c"}},
      {"a carriage return only before a line feed", "x\\ry\\nlast\\r", 64, {"x\ry", "last\r"}},
      {"invalid bytes", "caf\\351\\n\\377\\n", 64, {"caf\xEF\xBF\xBD", "\xEF\xBF\xBD"}},
      {"exact fit", "0123456789\\nab\\n", 10, {"0123456789", "ab"}},
      {"pieces", "0123456789ABCDEFGHIJklm\\n", 10, {"0123456789", "ABCDEFGHIJ", "klm"}},
      // "é" is two bytes: a cut after "ab" and one byte of it would split it.
      {"no split character", "ab\\303\\251cd\\n", 3, {"ab", "\xC3\xA9" "c", "d"}},
      {"a run of stray continuation bytes", "\\251\\251\\251\\251\\251\\251\\n", 3,
       {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Child child = spawn_sh("printf '" + c.printf_format + "'");
    auto out = child.take_output(Stream::Stdout);
    ASSERT_TRUE(out);
    EXPECT_EQ(read_all(*out, c.max_bytes), c.lines);
    EXPECT_FALSE(child.take_output(Stream::Stdout)) << "taken once";
    ASSERT_TRUE(child.wait(5s));
  }
}

TEST(OutputPipe, AMegabyteLimitOnAStreamLongerThanThePipe) {
  Child child = spawn_sh("head -c 2621440 /dev/zero | tr '\\0' a; echo; echo next");
  auto out = child.take_output(Stream::Stdout);
  ASSERT_TRUE(out);
  const auto lines = read_all(*out, std::size_t{1} << 20);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(1u << 20, 'a'));
  EXPECT_EQ(lines[1], std::string(1u << 20, 'a'));
  EXPECT_EQ(lines[2], std::string(2621440 - (2u << 20), 'a'));
  EXPECT_EQ(lines[3], "next");
}

TEST(OutputPipe, StopEndsTheReadOnceThePipeIsIdleEvenWhileSomeoneStillHoldsIt) {
  // The background sleep keeps the pipe open after the shell is gone.
  Child child = spawn_sh("sleep 30 & echo first; echo second");
  auto out = child.take_output(Stream::Stdout);
  ASSERT_TRUE(out);
  auto stop = new_cancel_flag();
  std::string line;
  ASSERT_EQ(out->read_line(line, 64, stop), ReadStatus::Line);
  EXPECT_EQ(line, "first");
  stop->store(true);
  // What is already there is still handed out before the stop counts.
  ASSERT_EQ(out->read_line(line, 64, stop), ReadStatus::Line);
  EXPECT_EQ(line, "second");
  EXPECT_EQ(out->read_line(line, 64, stop), ReadStatus::Cancelled);
  child.kill_group(1s);
}

TEST(Child, TryWriteStdinNeverWaits) {
  // A child that never reads: the pipe fills up, and the write says so instead of blocking.
  Child child = spawn_sh("sleep 30", StdinMode::Pipe);
  const std::string block(4096, 'x');
  Status last;
  for (int i = 0; i < 1024 && last; ++i) last = child.try_write_stdin(block);
  ASSERT_FALSE(last) << "a pipe that nobody reads fills up";
  EXPECT_EQ(last.error().kind, AppError::Kind::Io);
  child.kill_group(1s);
}

TEST(Child, WritingToAChildThatIsGoneIsAnErrorValue) {
  // Run in a fresh copy of the test program, where nothing has touched SIGPIPE before the first spawn.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::signal(SIGPIPE, SIG_DFL);
        Child child = spawn_sh("exit 0", StdinMode::Pipe);
        if (!child.wait(5s)) ::_exit(3);
        const bool blocking_failed = !child.write_stdin("R\n");
        const bool quick_failed = !child.try_write_stdin("q\n");
        ::_exit(blocking_failed && quick_failed ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorv::platform
