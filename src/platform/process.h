#pragma once
// Child processes. Every child starts from an argument vector (the agent's own shell commands go
// through the command interpreter below), in a process group of its own so a kill reaches the whole
// tree, with stdin from /dev/null unless given, descriptors beyond its stdio closed, and is always
// reaped. Output is decoded as UTF-8 with invalid bytes replaced by U+FFFD.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/output_pipe.h"
#include "platform/runtime.h"
#include "platform/unique_fd.h"

namespace zorv::platform {

// ---- The command interpreter of the agent's shell commands -------------------------------------

struct CommandInterpreter {
  std::string_view program;  // "/bin/bash", or "/bin/sh" where bash is missing
  std::string_view flag;     // "-c"
};
// Chosen once per process; the system prompt names the same shell.
const CommandInterpreter& command_interpreter();
// "/bin/bash -c" (or "/bin/sh -c").
std::string command_interpreter_label();
// {program, flag, command}.
std::vector<std::string> interpreter_argv(std::string_view command);

// ---- Look-up --------------------------------------------------------------------------------------

// The executable a program name runs: names with a '/' are taken as they are, others are searched in
// path_var (the value of PATH; the process's own PATH when absent). Nothing when not found.
std::optional<std::filesystem::path> find_in_path(std::string_view program,
                                                  std::optional<std::string_view> path_var = std::nullopt);

// This process's id.
pid_t current_process_id();

// ---- Starting a child -------------------------------------------------------------------------------

enum class StdinMode { Null, Data, Pipe };

struct EnvOverride {
  std::string name;
  std::optional<std::string> value;  // absent: the variable is removed
};

struct ProcessSpec {
  std::vector<std::string> argv;  // argv[0] is looked up on the child's PATH
  std::filesystem::path cwd;      // empty: the current folder; one holding a NUL does not exist
  std::vector<EnvOverride> env;   // applied over this process's environment
  StdinMode stdin_mode = StdinMode::Null;
  std::string stdin_data;         // written to the child when stdin_mode is Data, then closed
  bool merge_stderr = false;      // stderr goes into the stdout stream, in order
  // A session of its own (setsid) instead of only a process group: the child has no controlling
  // terminal, so nothing it starts can stop to prompt on one.
  bool new_session = false;
  // Marked as this program's own (kOwnerVariable, which everything it starts inherits): work the
  // program stops on its way out, so a later start ends what a crash or a kill left running.
  bool owned = false;
};

// "PID.START" of the program that started an owned process (START: its start in clock ticks after
// boot, so a reused pid is never taken for the program).
inline constexpr std::string_view kOwnerVariable = "ZORV_OWNER";

// This program's own mark, and whether the program a mark names still runs.
const std::string& own_owner_mark();
bool owner_running(std::string_view mark);

// Kills every process of this user that carries an owner mark of a program no longer running (its
// whole tree carries it). Answers how many were killed.
std::size_t end_orphaned_processes();

inline constexpr std::chrono::milliseconds kKillGrace{3000};
inline constexpr std::chrono::milliseconds kPollInterval{100};
inline constexpr std::size_t kCaptureHeadBytes = std::size_t{2} << 20;
inline constexpr std::size_t kCaptureTailBytes = std::size_t{2} << 20;

struct ExitStatus {
  int code = -1;   // exit code when the child exited
  int signal = 0;  // the signal that ended it, 0 when it exited
  bool exited() const { return signal == 0; }
  bool success() const { return signal == 0 && code == 0; }
};

// Sends SIGTERM to a process group, then SIGKILL once `grace` has passed while `gone()` is false.
// `gone` is polled; a group with no member left counts as gone too.
void terminate_group(pid_t pgid, std::chrono::milliseconds grace, const std::function<bool()>& gone);

enum class Stream { Stdout, Stderr };

struct OutputLine {
  Stream stream = Stream::Stdout;
  std::string text;  // without the line break (a trailing "\r" is dropped too)
};

// A running child with its pipes. Destroying a child that still runs kills its group and reaps it.
class Child {
 public:
  static Result<Child> spawn(const ProcessSpec& spec);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }

  // Waits up to `wait` for output, stdin room or the child's exit, and hands each chunk read to
  // `sink`. Pending stdin data is written as room appears. False once both outputs reached EOF.
  using ChunkSink = std::function<void(Stream, std::string_view)>;
  bool pump(std::chrono::milliseconds wait, const ChunkSink& sink);
  bool output_open() const { return out_fd_.valid() || err_fd_.valid(); }
  bool stream_open(Stream s) const { return (s == Stream::Stdout ? out_fd_ : err_fd_).valid(); }

  // Next complete line of either stream, in arrival order per stream. A last line without a break is
  // returned at EOF. Lines are decoded lossily.
  ReadStatus read_line(OutputLine& out, std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                       const CancelFlag& cancel = nullptr);

  // Hands the read end of one output stream to a reader of its own; the child no longer reads it.
  // Nothing when that stream is not a pipe of its own or was taken already. Take it before reading.
  std::optional<OutputPipe> take_output(Stream stream);

  // Only with StdinMode::Pipe. Blocks until written (the output is not read meanwhile).
  Status write_stdin(std::string_view data);
  // Writes only when the pipe has room now, never waiting: an error when it is full or closed.
  Status try_write_stdin(std::string_view data);
  void close_stdin();

  // The exit status once the child has ended (reaps it), without waiting.
  std::optional<ExitStatus> try_wait();
  // Waits for the exit, discarding output that is not read. Nothing on time-out or cancel.
  std::optional<ExitStatus> wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                 const CancelFlag& cancel = nullptr);
  // SIGTERM (and SIGCONT) to the whole group without waiting; kill_group finishes the job.
  void signal_group_terminate();
  // SIGTERM to the whole group, SIGKILL after `grace`; then reaps. Returns the exit status. Output
  // read meanwhile goes to `sink` when given, else it is discarded.
  ExitStatus kill_group(std::chrono::milliseconds grace = kKillGrace, const ChunkSink& sink = nullptr);

 private:
  Child() = default;
  void close_all();
  void destroy();

  pid_t pid_ = -1;
  UniqueFd in_fd_, out_fd_, err_fd_, pid_fd_;
  std::string pending_stdin_;
  std::size_t stdin_written_ = 0;
  std::string out_buf_, err_buf_;
  std::optional<ExitStatus> status_;
};

// ---- Running to completion ----------------------------------------------------------------------

struct RunOptions {
  std::optional<std::chrono::milliseconds> timeout;
  CancelFlag cancel;
  std::chrono::milliseconds kill_grace = kKillGrace;
  std::size_t head_bytes = kCaptureHeadBytes;  // kept from the start of each stream
  std::size_t tail_bytes = kCaptureTailBytes;  // kept from the end of each stream
  // Stdout is kept as bytes, undecoded, in stdout_bytes: its first head_bytes, no tail (binary
  // output such as an image must not be decoded or cut in the middle).
  bool raw_stdout = false;
};

enum class Ending { Exited, TimedOut, Cancelled };

struct ProcessOutput {
  Ending ending = Ending::Exited;
  ExitStatus status;
  std::string stdout_text;  // with an omission marker line when the stream was longer than the limits
  std::string stderr_text;  // empty when merged into stdout
  std::string stdout_bytes;  // with raw_stdout: stdout as read (stdout_text stays empty)
  std::size_t stdout_omitted = 0;
  std::size_t stderr_omitted = 0;
  bool success() const { return ending == Ending::Exited && status.success(); }
};

// The marker line put between the kept head and tail of a stream.
std::string omitted_output_marker(std::size_t omitted_bytes);

// Runs the child to its end, reading both streams together. On time-out or cancel the whole group
// is killed (SIGTERM, SIGKILL after the grace) and reaped, and what was read so far is returned.
Result<ProcessOutput> run_process(const ProcessSpec& spec, const RunOptions& options = {});

// ---- Background children --------------------------------------------------------------------------

// A child started in a session of its own that may outlive its starter. A watcher thread reaps it.
class DetachedChild {
 public:
  pid_t pid() const { return pid_; }
  bool running() const;
  std::optional<ExitStatus> exit_status() const;
  // Waits until it ended; false on time-out.
  bool wait_exit(std::chrono::milliseconds timeout) const;
  // SIGTERM to its session's group, SIGKILL after the grace.
  void kill_group(std::chrono::milliseconds grace = kKillGrace) const;

  struct State;

 private:
  friend Result<DetachedChild> spawn_detached(const ProcessSpec&, int);
  pid_t pid_ = -1;
  std::shared_ptr<State> state_;
};

// Starts a background child whose stdout and stderr both go to output_fd (borrowed; the caller
// closes its copy) and whose stdin is /dev/null.
Result<DetachedChild> spawn_detached(const ProcessSpec& spec, int output_fd);
// The same with stdin, stdout and stderr all on /dev/null.
Result<DetachedChild> spawn_detached_silent(const ProcessSpec& spec);

}  // namespace zorv::platform
