#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.h"

extern char** environ;

namespace zorv::platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- small descriptor helpers ----

// Moves a descriptor to 3 or above so it can never collide with the child's 0, 1, 2.
UniqueFd lift_fd(UniqueFd fd) {
  if (fd.get() < 0 || fd.get() > 2) return fd;
  return UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
}

struct Pipe {
  UniqueFd read, write;
};

bool make_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read = lift_fd(UniqueFd(fds[0]));
  p.write = lift_fd(UniqueFd(fds[1]));
  return p.read.valid() && p.write.valid();
}

void set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return lift_fd(UniqueFd(static_cast<int>(fd)));
  }
#endif
  (void)pid;
  return UniqueFd();
}

void ignore_sigpipe_once() {
  // Writing to a child that closed its stdin must be an error value, not the end of this process.
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

ExitStatus decode_wait_status(int st) {
  ExitStatus s;
  if (WIFEXITED(st)) {
    s.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    s.signal = WTERMSIG(st);
  }
  return s;
}

std::optional<ExitStatus> reap_nohang(pid_t pid) {
  int st = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) return decode_wait_status(st);
    if (r == 0) return std::nullopt;
    if (errno == EINTR) continue;
    return ExitStatus{};  // ECHILD: someone else reaped it; nothing left to wait for
  }
}

ExitStatus reap_blocking(pid_t pid) {
  int st = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &st, 0);
    if (r == pid) return decode_wait_status(st);
    if (errno == EINTR) continue;
    return ExitStatus{};
  }
}

// Whether any member of the group is still running. A member that died but that its new parent
// never reaped (an orphan under a first process that does not reap, as in many containers) stays
// in the group as a zombie: it holds nothing and cannot be signalled, so it does not count.
bool group_has_live_member(pid_t pgid) {
  if (::kill(-pgid, 0) != 0 && errno == ESRCH) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return true;
  char path[300];
  char buf[512];
  while (const dirent* e = ::readdir(proc.get())) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) continue;
    const ssize_t n = ::read(fd.get(), buf, sizeof buf - 1);
    if (n <= 0) continue;
    buf[n] = '\0';
    // "pid (comm) state ppid pgrp …"; comm may hold blanks and parentheses, so parse after the last ')'.
    const char* close = std::strrchr(buf, ')');
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (!close || std::sscanf(close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp != pgid) continue;
    if (state != 'Z' && state != 'X') return true;
    // A main thread that ended shows the process as a zombie while its other threads still run.
    std::snprintf(path, sizeof path, "/proc/%s/task", e->d_name);
    std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir(path), ::closedir);
    int threads = 0;
    while (tasks && ::readdir(tasks.get())) ++threads;
    if (threads > 3) return true;  // ".", ".." and the ended main thread
  }
  return false;
}

// ---- the environment and argv the child gets, all built before it starts ----

std::string env_value_of(const std::vector<EnvOverride>& overrides, std::string_view name, bool& overridden) {
  overridden = false;
  std::optional<std::string> v;
  for (const auto& o : overrides) {
    if (o.name == name) {
      overridden = true;
      v = o.value;
    }
  }
  if (overridden) return v.value_or(std::string{});
  const char* own = std::getenv(std::string(name).c_str());
  return own ? own : "";
}

std::vector<std::string> build_environment(const std::vector<EnvOverride>& overrides) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    const auto eq = kv.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string name(kv.substr(0, eq));
    if (!vars.contains(name)) order.push_back(name);
    vars[name] = std::string(kv.substr(eq + 1));
  }
  for (const auto& o : overrides) {
    if (o.name.empty() || o.name.find('=') != std::string::npos) continue;
    if (o.value) {
      if (!vars.contains(o.name)) order.push_back(o.name);
      vars[o.name] = *o.value;
    } else {
      vars.erase(o.name);
    }
  }
  std::vector<std::string> out;
  out.reserve(order.size());
  for (const auto& name : order) {
    auto it = vars.find(name);
    if (it == vars.end()) continue;
    out.push_back(name + "=" + it->second);
    vars.erase(it);
  }
  return out;
}

// Field 22 of /proc/PID/stat, the start in clock ticks after boot; nothing when the process is gone
// or has ended and only waits to be reaped.
std::optional<unsigned long long> process_start_ticks(pid_t pid) {
  FILE* f = std::fopen(fmt::format("/proc/{}/stat", pid).c_str(), "re");
  if (!f) return std::nullopt;
  char buf[1024];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  const std::string_view stat(buf, n);
  // The name in parentheses may hold anything: the fields count from its last ')'.
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  if (rest.starts_with(" Z") || rest.starts_with(" X")) return std::nullopt;
  for (int field = 2; field < 21; ++field) {
    const auto space = rest.find(' ', 1);
    if (space == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(space);
  }
  unsigned long long ticks = 0;
  if (std::sscanf(std::string(rest.substr(0, 32)).c_str(), " %llu", &ticks) != 1) return std::nullopt;
  return ticks;
}

}  // namespace

const std::string& own_owner_mark() {
  static const std::string mark = fmt::format("{}.{}", ::getpid(), process_start_ticks(::getpid()).value_or(0));
  return mark;
}

bool owner_running(std::string_view mark) {
  const auto dot = mark.find('.');
  if (dot == std::string_view::npos) return false;
  pid_t pid = 0;
  unsigned long long ticks = 0;
  if (std::sscanf(std::string(mark).c_str(), "%d.%llu", &pid, &ticks) != 2 || pid <= 0) return false;
  return process_start_ticks(pid) == ticks;
}

namespace {

// The owner mark in a process's environment, or nothing (not ours to read, unmarked, gone).
std::optional<std::string> owner_mark_of(pid_t pid) {
  UniqueFd fd(::open(fmt::format("/proc/{}/environ", pid).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string env;
  char buf[16384];
  for (ssize_t n; (n = ::read(fd.get(), buf, sizeof buf)) > 0 && env.size() < (std::size_t{1} << 20);) env.append(buf, n);
  const std::string key = std::string(kOwnerVariable) + "=";
  for (std::size_t at = 0; at < env.size();) {
    const auto end = std::min(env.find('\0', at), env.size());
    if (std::string_view(env).substr(at, end - at).starts_with(key)) return env.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return std::nullopt;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The descriptors the child gets as 0, 1 and 2, borrowed from their owners.
struct ChildFds {
  int stdin_fd = -1;   // read end given to the child
  int stdout_fd = -1;  // write end
  int stderr_fd = -1;  // write end (may equal stdout_fd)
};

// Starts the program through posix_spawn, which lends the child this process's memory until it execs
// instead of copying it: a fork copies the page tables and leaves every page this process writes
// afterwards to a copy-on-write fault, which in a large program cost more than the child's whole run.
// The child starts in its own session or process group, with default signal dispositions and nothing
// blocked, its stdio from fds and no other descriptor.
Result<pid_t> spawn_program(const ProcessSpec& spec, const ChildFds& fds, bool new_session) {
  if (spec.argv.empty() || spec.argv[0].empty()) return fail(AppError::io(os_error_text(ENOENT)));
  // A NUL would silently cut an argument short and change what the child is told.
  for (const auto& arg : spec.argv)
    if (arg.find('\0') != std::string::npos) return fail(AppError::io(os_error_text(EINVAL)));
  bool path_overridden = false;
  const std::string path_var = env_value_of(spec.env, "PATH", path_overridden);
  auto program = find_in_path(spec.argv[0], (path_overridden || std::getenv("PATH")) ? std::optional<std::string_view>(path_var)
                                                                                      : std::nullopt);
  if (!program) return fail(AppError::io(os_error_text(ENOENT)));
  std::string program_path = program->string();
  std::vector<std::string> argv_s = spec.argv;
  std::vector<std::string> env_s = build_environment(spec.env);
  // A mark this program inherited (it was started by another one's owned work) names not this
  // program: what it starts unowned (an emulator, a background server) must not be ended with that one.
  const bool mark_given = std::ranges::any_of(spec.env, [](const EnvOverride& o) { return o.name == kOwnerVariable; });
  if (spec.owned || !mark_given) {
    const std::string key = std::string(kOwnerVariable) + "=";
    std::erase_if(env_s, [&](const std::string& kv) { return kv.starts_with(key); });
    if (spec.owned) env_s.push_back(key + own_owner_mark());
  }
  auto argv = c_strings(argv_s);
  auto envp = c_strings(env_s);
  std::string cwd = spec.cwd.empty() ? std::string{} : spec.cwd.string();
  // chdir would stop at a NUL and start the child in another folder: such a folder does not exist.
  if (cwd.find('\0') != std::string::npos) return fail(AppError::io(fmt::format("{}: {}", cwd, os_error_text(ENOENT))));

  ignore_sigpipe_once();
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (const int rc = ::posix_spawn_file_actions_init(&actions)) return fail(AppError::io(os_error_text(rc)));
  if (const int rc = ::posix_spawnattr_init(&attr)) {
    ::posix_spawn_file_actions_destroy(&actions);
    return fail(AppError::io(os_error_text(rc)));
  }
  int rc = 0;
  if (!cwd.empty()) rc = ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, fds.stdin_fd, 0);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, fds.stdout_fd, 1);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, fds.stderr_fd, 2);
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Dispositions set to "ignore" survive exec; the child starts with defaults and nothing blocked.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attr, &all);
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0 && !new_session) rc = ::posix_spawnattr_setpgroup(&attr, 0);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  flags |= new_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  if (rc == 0) rc = ::posix_spawnattr_setflags(&attr, flags);
  pid_t pid = -1;
  if (rc == 0) rc = ::posix_spawn(&pid, program_path.c_str(), &actions, &attr, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // The child reports one number for every step; a folder it cannot enter is what the caller must hear.
    if (!cwd.empty() && ::access(cwd.c_str(), X_OK) != 0) return fail(AppError::io(fmt::format("{}: {}", cwd, os_error_text(errno))));
    return fail(AppError::io(os_error_text(rc)));
  }
  // posix_spawn returns once the child has exec'd, so its group or session is in place for a kill.
  return pid;
}

UniqueFd open_dev_null(int flags) { return lift_fd(UniqueFd(::open("/dev/null", flags | O_CLOEXEC))); }

// The length of s without a last character that the end cuts short.
std::size_t complete_chars_prefix(std::string_view s) {
  std::size_t lead = s.size();
  while (lead > 0 && s.size() - lead < 4 && (static_cast<unsigned char>(s[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return s.size();
  --lead;
  const auto b = static_cast<unsigned char>(s[lead]);
  const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  return lead + len > s.size() ? lead : s.size();
}

// Keeps the first `head_limit` and last `tail_limit` bytes of a stream.
class Capture {
 public:
  Capture(std::size_t head_limit, std::size_t tail_limit) : head_limit_(head_limit), tail_limit_(tail_limit) {}

  void add(std::string_view chunk) {
    total_ += chunk.size();
    if (head_.size() < head_limit_) {
      const std::size_t take = std::min(chunk.size(), head_limit_ - head_.size());
      head_.append(chunk.substr(0, take));
      chunk.remove_prefix(take);
    }
    if (chunk.empty() || tail_limit_ == 0) return;
    tail_.append(chunk);
    if (tail_.size() > 2 * tail_limit_ + 65536) tail_.erase(0, tail_.size() - tail_limit_);
  }

  // The kept head as read, undecoded; `omitted` counts the bytes beyond it.
  std::string take_raw(std::size_t& omitted) {
    omitted = total_ - head_.size();
    return std::move(head_);
  }

  // The kept text, decoded, with the marker line where bytes were dropped.
  std::string finish(std::size_t& omitted) {
    std::string_view tail(tail_);
    if (tail.size() > tail_limit_) tail.remove_prefix(tail.size() - tail_limit_);
    omitted = total_ - head_.size() - tail.size();
    if (omitted == 0) return decode_utf8_lossy(head_ + tail_);
    // Cut on character boundaries so no half character turns into U+FFFD at the seam.
    std::string_view head(head_);
    const std::size_t head_cut = complete_chars_prefix(head);
    std::size_t tail_skip = 0;
    while (tail_skip < tail.size() && tail_skip < 3 && (static_cast<unsigned char>(tail[tail_skip]) & 0xC0) == 0x80)
      ++tail_skip;
    omitted += (head.size() - head_cut) + tail_skip;
    std::string out = decode_utf8_lossy(head.substr(0, head_cut));
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    out += omitted_output_marker(omitted);
    out.push_back('\n');
    out += decode_utf8_lossy(tail.substr(tail_skip));
    return out;
  }

 private:
  std::size_t head_limit_, tail_limit_;
  std::size_t total_ = 0;
  std::string head_, tail_;
};

milliseconds remaining_until(Clock::time_point deadline) {
  const auto now = Clock::now();
  if (now >= deadline) return milliseconds(0);
  return std::chrono::ceil<milliseconds>(deadline - now);
}

}  // namespace

// ---- interpreter ----

const CommandInterpreter& command_interpreter() {
  static const CommandInterpreter chosen = [] {
    if (::access("/bin/bash", X_OK) == 0) return CommandInterpreter{"/bin/bash", "-c"};
    return CommandInterpreter{"/bin/sh", "-c"};
  }();
  return chosen;
}

std::string command_interpreter_label() {
  const auto& i = command_interpreter();
  return fmt::format("{} {}", i.program, i.flag);
}

std::vector<std::string> interpreter_argv(std::string_view command) {
  const auto& i = command_interpreter();
  return {std::string(i.program), std::string(i.flag), std::string(command)};
}

pid_t current_process_id() { return ::getpid(); }

std::size_t end_orphaned_processes() {
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  std::vector<pid_t> pids;
  while (const dirent* d = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(d->d_name, &end, 10);
    if (pid > 0 && *end == '\0' && pid != ::getpid()) pids.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  std::size_t killed = 0;
  for (pid_t pid : pids) {
    const auto mark = owner_mark_of(pid);
    if (!mark || owner_running(*mark)) continue;
    if (::kill(pid, SIGKILL) == 0) ++killed;
  }
  return killed;
}

std::optional<std::filesystem::path> find_in_path(std::string_view program, std::optional<std::string_view> path_var) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string_view::npos) return std::filesystem::path(program);
  std::string_view path;
  std::string own;
  if (path_var) {
    path = *path_var;
  } else if (const char* p = std::getenv("PATH")) {
    own = p;
    path = own;
  } else {
    path = "/usr/local/bin:/usr/bin:/bin";
  }
  while (true) {
    const auto colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    std::filesystem::path candidate = (dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir)) / program;
    struct stat st{};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

void terminate_group(pid_t pgid, milliseconds grace, const std::function<bool()>& gone) {
  if (pgid <= 0) return;
  ::kill(-pgid, SIGTERM);
  ::kill(-pgid, SIGCONT);  // a stopped member must run to see SIGTERM
  const auto deadline = Clock::now() + grace;
  milliseconds step(2);
  while (Clock::now() < deadline) {
    if (gone() && !group_has_live_member(pgid)) return;
    std::this_thread::sleep_for(std::min(step, remaining_until(deadline)));
    step = std::min(step * 2, milliseconds(50));
  }
  ::kill(-pgid, SIGKILL);
}

// ---- Child ----

Result<Child> Child::spawn(const ProcessSpec& spec) {
  Child c;
  Pipe in_pipe, out_pipe, err_pipe;
  if (spec.stdin_mode == StdinMode::Null) {
    in_pipe.read = open_dev_null(O_RDONLY);
    if (!in_pipe.read) return fail(AppError::io(os_error_text(errno)));
  } else if (!make_pipe(in_pipe)) {
    return fail(AppError::io(os_error_text(errno)));
  }
  if (!make_pipe(out_pipe) || (!spec.merge_stderr && !make_pipe(err_pipe)))
    return fail(AppError::io(os_error_text(errno)));
  const ChildFds fds{in_pipe.read.get(), out_pipe.write.get(),
                     spec.merge_stderr ? out_pipe.write.get() : err_pipe.write.get()};
  auto pid = spawn_program(spec, fds, spec.new_session);
  // The child's ends are the child's now; holding them here would keep its output open forever.
  in_pipe.read.reset();
  out_pipe.write.reset();
  err_pipe.write.reset();
  if (!pid) return std::unexpected(pid.error());
  c.pid_ = *pid;
  c.in_fd_ = std::move(in_pipe.write);
  c.out_fd_ = std::move(out_pipe.read);
  c.err_fd_ = std::move(err_pipe.read);
  c.pid_fd_ = open_pidfd(c.pid_);
  if (c.out_fd_) set_nonblocking(c.out_fd_.get());
  if (c.err_fd_) set_nonblocking(c.err_fd_.get());
  if (spec.stdin_mode == StdinMode::Data) {
    c.pending_stdin_ = spec.stdin_data;
    set_nonblocking(c.in_fd_.get());
    if (c.pending_stdin_.empty()) c.in_fd_.reset();
  }
  return c;
}

Child::Child(Child&& o) noexcept { *this = std::move(o); }

Child& Child::operator=(Child&& o) noexcept {
  if (this == &o) return *this;
  destroy();
  pid_ = std::exchange(o.pid_, -1);
  in_fd_ = std::move(o.in_fd_);
  out_fd_ = std::move(o.out_fd_);
  err_fd_ = std::move(o.err_fd_);
  pid_fd_ = std::move(o.pid_fd_);
  pending_stdin_ = std::move(o.pending_stdin_);
  stdin_written_ = std::exchange(o.stdin_written_, 0);
  out_buf_ = std::move(o.out_buf_);
  err_buf_ = std::move(o.err_buf_);
  status_ = std::exchange(o.status_, std::nullopt);
  return *this;
}

Child::~Child() { destroy(); }

void Child::destroy() {
  if (pid_ > 0 && !status_) {
    ::kill(-pid_, SIGKILL);
    status_ = reap_blocking(pid_);
  }
  close_all();
  pid_ = -1;
}

void Child::close_all() {
  in_fd_.reset();
  out_fd_.reset();
  err_fd_.reset();
  pid_fd_.reset();
}

bool Child::pump(milliseconds wait, const ChunkSink& sink) {
  pollfd fds[4];
  int n = 0;
  int out_i = -1, err_i = -1, in_i = -1, pid_i = -1;
  if (out_fd_) fds[out_i = n++] = {out_fd_.get(), POLLIN, 0};
  if (err_fd_) fds[err_i = n++] = {err_fd_.get(), POLLIN, 0};
  const bool writing = in_fd_ && stdin_written_ < pending_stdin_.size();
  if (writing) fds[in_i = n++] = {in_fd_.get(), POLLOUT, 0};
  if (pid_fd_ && !status_) fds[pid_i = n++] = {pid_fd_.get(), POLLIN, 0};
  if (n == 0) {
    std::this_thread::sleep_for(std::min(wait, milliseconds(10)));
    return output_open();
  }
  int ready;
  do {
    ready = ::poll(fds, n, static_cast<int>(wait.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return output_open();

  char buf[65536];
  auto drain = [&](int idx, UniqueFd& fd, Stream stream) {
    if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
    // Read what is there now; a fast writer must not starve the other stream.
    for (int round = 0; round < 16; ++round) {
      const ssize_t r = ::read(fd.get(), buf, sizeof buf);
      if (r > 0) {
        sink(stream, std::string_view(buf, static_cast<std::size_t>(r)));
        if (static_cast<std::size_t>(r) < sizeof buf) return;
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      fd.reset();  // EOF or error
      return;
    }
  };
  drain(out_i, out_fd_, Stream::Stdout);
  drain(err_i, err_fd_, Stream::Stderr);
  if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
    const ssize_t w =
        ::write(in_fd_.get(), pending_stdin_.data() + stdin_written_, pending_stdin_.size() - stdin_written_);
    if (w > 0) stdin_written_ += static_cast<std::size_t>(w);
    if ((w < 0 && errno != EAGAIN && errno != EINTR) || stdin_written_ >= pending_stdin_.size()) {
      in_fd_.reset();  // all written, or the child stopped reading
      pending_stdin_.clear();
      stdin_written_ = 0;
    }
  }
  if (pid_i >= 0 && (fds[pid_i].revents & POLLIN)) try_wait();
  return output_open();
}

ReadStatus Child::read_line(OutputLine& out, std::optional<milliseconds> timeout, const CancelFlag& cancel) {
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  auto take_line = [&](std::string& buf, Stream stream, bool at_eof) -> bool {
    const auto nl = buf.find('\n');
    if (nl == std::string::npos && !(at_eof && !buf.empty())) return false;
    std::string_view line(buf.data(), nl == std::string::npos ? buf.size() : nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.stream = stream;
    out.text = decode_utf8_lossy(line);
    buf.erase(0, nl == std::string::npos ? buf.size() : nl + 1);
    return true;
  };
  for (;;) {
    if (take_line(out_buf_, Stream::Stdout, !out_fd_)) return ReadStatus::Line;
    if (take_line(err_buf_, Stream::Stderr, !err_fd_)) return ReadStatus::Line;
    if (!output_open()) return ReadStatus::Eof;
    if (is_cancelled(cancel)) return ReadStatus::Cancelled;
    const auto left = remaining_until(deadline);
    if (timeout && left.count() == 0) return ReadStatus::TimedOut;
    pump(std::min(left, kPollInterval), [&](Stream s, std::string_view chunk) {
      (s == Stream::Stdout ? out_buf_ : err_buf_).append(chunk);
    });
  }
}

Status Child::write_stdin(std::string_view data) {
  if (!in_fd_) return fail(AppError::io(os_error_text(EBADF)));
  while (!data.empty()) {
    const ssize_t w = ::write(in_fd_.get(), data.data(), data.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{in_fd_.get(), POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(kPollInterval.count()));
        continue;
      }
      return fail(AppError::io(os_error_text(errno)));
    }
    data.remove_prefix(static_cast<std::size_t>(w));
  }
  return {};
}

std::optional<OutputPipe> Child::take_output(Stream stream) {
  UniqueFd& fd = stream == Stream::Stdout ? out_fd_ : err_fd_;
  if (!fd) return std::nullopt;
  return OutputPipe(std::move(fd));
}

Status Child::try_write_stdin(std::string_view data) {
  if (!in_fd_) return fail(AppError::io(os_error_text(EBADF)));
  pollfd p{in_fd_.get(), POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return fail(AppError::io(os_error_text(EAGAIN)));
  // A closed reader shows as POLLERR; the write below then reports EPIPE.
  ssize_t w;
  do {
    w = ::write(in_fd_.get(), data.data(), data.size());
  } while (w < 0 && errno == EINTR);
  if (w < 0) return fail(AppError::io(os_error_text(errno)));
  if (static_cast<std::size_t>(w) < data.size()) return fail(AppError::io(os_error_text(EAGAIN)));
  return {};
}

void Child::close_stdin() {
  in_fd_.reset();
  pending_stdin_.clear();
  stdin_written_ = 0;
}

std::optional<ExitStatus> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  status_ = reap_nohang(pid_);
  return status_;
}

std::optional<ExitStatus> Child::wait(std::optional<milliseconds> timeout, const CancelFlag& cancel) {
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  milliseconds idle(1);
  for (;;) {
    if (try_wait()) return status_;
    if (is_cancelled(cancel)) return std::nullopt;
    const auto left = remaining_until(deadline);
    if (timeout && left.count() == 0) return std::nullopt;
    if (output_open() || pid_fd_ || in_fd_) {
      pump(std::min(left, kPollInterval), [](Stream, std::string_view) {});
    } else {
      // No pidfd: poll the exit with a growing step.
      std::this_thread::sleep_for(std::min({idle, left, kPollInterval}));
      idle = std::min(idle * 2, milliseconds(50));
    }
  }
}

void Child::signal_group_terminate() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  ::kill(-pid_, SIGCONT);  // a stopped member must run to see SIGTERM
}

ExitStatus Child::kill_group(milliseconds grace, const ChunkSink& sink) {
  if (status_) {
    // The leader is gone, but what it started may still be running in its group.
    if (group_has_live_member(pid_)) terminate_group(pid_, grace, [] { return true; });
    return *status_;
  }
  close_stdin();
  const ChunkSink discard = [](Stream, std::string_view) {};
  terminate_group(pid_, grace, [&] {
    pump(milliseconds(0), sink ? sink : discard);
    return try_wait().has_value();
  });
  if (!status_) status_ = reap_blocking(pid_);
  return *status_;
}

// ---- run_process ----

std::string omitted_output_marker(std::size_t omitted_bytes) {
  return fmt::format("[... {} bytes of output omitted ...]", omitted_bytes);
}

Result<ProcessOutput> run_process(const ProcessSpec& spec, const RunOptions& options) {
  auto child = Child::spawn(spec);
  if (!child) return std::unexpected(child.error());
  Capture out(options.head_bytes, options.raw_stdout ? 0 : options.tail_bytes),
      err(options.head_bytes, options.tail_bytes);
  auto sink = [&](Stream s, std::string_view chunk) { (s == Stream::Stdout ? out : err).add(chunk); };

  ProcessOutput result;
  const auto deadline = options.timeout ? Clock::now() + *options.timeout : Clock::time_point::max();
  std::optional<Clock::time_point> exited_at;
  Clock::time_point drain_from;
  for (;;) {
    const bool open = child->output_open();
    const auto status = child->try_wait();
    if (status) {
      if (!open) break;
      // The leader ended; output still held open by something it left behind is read only while it
      // keeps flowing, and not for long.
      if (!exited_at) exited_at = drain_from = Clock::now();
      if (Clock::now() - *exited_at > milliseconds(200) || Clock::now() - drain_from > milliseconds(1000)) break;
    }
    if (is_cancelled(options.cancel)) {
      result.ending = Ending::Cancelled;
      break;
    }
    const auto left = remaining_until(deadline);
    if (options.timeout && left.count() == 0) {
      result.ending = Ending::TimedOut;
      break;
    }
    const auto wait = exited_at ? milliseconds(20) : std::min(left, kPollInterval);
    bool got = false;
    child->pump(wait, [&](Stream s, std::string_view chunk) {
      got = true;
      sink(s, chunk);
    });
    if (got && exited_at) exited_at = Clock::now();
  }
  if (result.ending == Ending::Exited) {
    result.status = *child->try_wait();
  } else {
    result.status = child->kill_group(options.kill_grace, sink);
    // Whatever the group wrote before it died; a process outside the group may hold the pipes open,
    // so only what is there now.
    for (bool got = true; got && child->output_open();) {
      got = false;
      child->pump(milliseconds(0), [&](Stream s, std::string_view chunk) {
        got = true;
        sink(s, chunk);
      });
    }
  }
  if (options.raw_stdout)
    result.stdout_bytes = out.take_raw(result.stdout_omitted);
  else
    result.stdout_text = out.finish(result.stdout_omitted);
  result.stderr_text = err.finish(result.stderr_omitted);
  return result;
}

// ---- detached ----

struct DetachedChild::State {
  std::mutex m;
  std::condition_variable cv;
  std::optional<ExitStatus> status;
};

bool DetachedChild::running() const { return !exit_status().has_value(); }

std::optional<ExitStatus> DetachedChild::exit_status() const {
  if (!state_) return std::nullopt;
  std::lock_guard l(state_->m);
  return state_->status;
}

bool DetachedChild::wait_exit(milliseconds timeout) const {
  if (!state_) return true;
  std::unique_lock l(state_->m);
  return state_->cv.wait_for(l, timeout, [&] { return state_->status.has_value(); });
}

void DetachedChild::kill_group(milliseconds grace) const {
  if (pid_ <= 0) return;
  terminate_group(pid_, grace, [this] { return !running(); });
}

Result<DetachedChild> spawn_detached(const ProcessSpec& spec, int output_fd) {
  if (output_fd < 0) return fail(AppError::io(os_error_text(EBADF)));
  const UniqueFd null_in = open_dev_null(O_RDONLY);
  if (!null_in) return fail(AppError::io(os_error_text(errno)));
  // The child's copy must not sit at 0-2 before the dup2s.
  const UniqueFd out(::fcntl(output_fd, F_DUPFD_CLOEXEC, 3));
  if (!out) return fail(AppError::io(os_error_text(errno)));
  auto pid = spawn_program(spec, ChildFds{null_in.get(), out.get(), out.get()}, true);
  if (!pid) return std::unexpected(pid.error());
  DetachedChild d;
  d.pid_ = *pid;
  d.state_ = std::make_shared<DetachedChild::State>();
  std::thread([state = d.state_, p = *pid] {
    const auto st = reap_blocking(p);
    {
      std::lock_guard l(state->m);
      state->status = st;
    }
    state->cv.notify_all();
  }).detach();
  return d;
}

Result<DetachedChild> spawn_detached_silent(const ProcessSpec& spec) {
  const UniqueFd null_fd = open_dev_null(O_WRONLY);
  if (!null_fd) return fail(AppError::io(os_error_text(errno)));
  return spawn_detached(spec, null_fd.get());
}

}  // namespace zorv::platform
