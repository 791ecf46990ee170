// The four tools as the model meets them: one call per case, run by the loop against the loopback
// provider in a temp project, checked by its events, what the model reads back and its effects.
#include "agent/tools.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "agent_fixture.h"
#include "files/containment.h"
#include "support/escape_sandbox.h"
#include "support/fake_tools.h"
#include "support/terminal.h"

namespace zorv::agent {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::openai_completion;
using testing::read_file;
using testing::write_file;

TEST(TruncateCharsNote, CutsOnACharacterBoundaryAndCountsTheBytesCut) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
    std::size_t unread = 0;  // bytes never read into the text
  };
  const std::string e_acute = "\xC3\xA9";
  for (const Case& c : {
           Case{"abc", 3, "abc"},
           Case{"", 0, ""},
           Case{"abcd", 3, "abc…\n[truncated 1 chars]"},
           Case{"ab" + e_acute + "x", 3, "ab…\n[truncated 3 chars]"},  // the cut falls inside é
           Case{"ab" + e_acute + "x", 4, "ab" + e_acute + "…\n[truncated 1 chars]"},
           Case{"\xF0\x9F\x99\x82", 3, "…\n[truncated 4 chars]"},
           Case{"abc", 3, "abc…\n[truncated 5 chars]", 5},  // all it holds fits, but more was never read
           Case{"abcd", 3, "abc…\n[truncated 6 chars]", 5},
       }) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.max));
    EXPECT_EQ(truncate_chars_note(c.text, c.max, c.unread), c.expected);
  }
}

TEST(ResolveInProject, KeepsPathsInsideTheProjectAndReturnsTheCanonicalTarget) {
  testing::TempDir outer;
  const fs::path root = outer / "proj";
  write_file(root / "lib/main.dart", "x");
  write_file(outer / "proj2/secret.txt", "s");
  write_file(outer / "outside.txt", "o");
  fs::create_directory_symlink(outer / "proj2", root / "to_sibling");
  fs::create_directory_symlink(root / "lib", root / "lib_link");
  fs::create_symlink(outer / "nowhere/target.txt", root / "dangling_out");
  fs::create_symlink(root / "lib/future.txt", root / "dangling_in");
  const fs::path croot = fs::canonical(root);
  const std::string escapes = "path escapes project root";

  struct Case {
    std::string path;
    std::string expected;  // the path below the canonical root ("." for the root), or the error
  };
  for (const Case& c : {
           Case{"lib/main.dart", "lib/main.dart"},
           Case{"", "."},
           Case{".", "."},
           Case{"lib/new/feature/a.dart", "lib/new/feature/a.dart"},
           Case{"lib/./new/./a.dart", "lib/new/a.dart"},
           Case{"lib/../pubspec.yaml", "pubspec.yaml"},  // ".." over an existing folder
           Case{"lib_link/main.dart", "lib/main.dart"},
           Case{"dangling_in", "lib/future.txt"},
           Case{croot.string() + "/lib", "lib"},
           Case{"../outside.txt", escapes},
           Case{"..", escapes},
           Case{"../proj2/secret.txt", escapes},
           Case{"new/../inside.txt", escapes},  // ".." among components that do not exist yet
           Case{"new/../../x/f.txt", escapes},
           Case{"to_sibling/secret.txt", escapes},
           Case{"dangling_out", escapes},
           Case{"dangling_out/../y", escapes},
           Case{(outer / "outside.txt").string(), escapes},
           Case{std::string("lib/main.dart\0/../../x", 23), escapes},
       }) {
    SCOPED_TRACE(c.path);
    auto r = files::resolve_project_path(root.string(), c.path);
    if (c.expected == escapes) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), AppError::message(escapes));
    } else {
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_EQ(*r, c.expected == "." ? croot : croot / c.expected);
    }
  }
  auto missing = files::resolve_project_path((outer / "gone").string(), "a.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, AppError::Kind::Io);
}

// write_file has no approval in front of it: the containment check alone keeps every escaping path
// from creating anything, and paths inside get their folders created inside only.
TEST(AgentTools, WriteFileNeverCreatesAnythingOutsideTheProject) {
  testing::EscapeSandbox box;
  const ToolEnv env{box.project().string(), platform::new_cancel_flag()};
  auto write = [&](const std::string& path) {
    AgentToolCall call;
    call.name = "write_file";
    call.arguments = {{"path", path}, {"content", "x"}};
    return run_agent_tool(env, call);
  };
  const auto before = box.snapshot();
  for (const auto& path : box.escaping_paths()) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(write(path));
    EXPECT_EQ(box.snapshot(), before);
  }
  for (const auto& path : testing::EscapeSandbox::inside_paths()) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(write(path));
  }
  EXPECT_EQ(testing::read_file(box.project() / "a/d/e.txt"), "x");
}

struct ToolCase {
  std::string name;
  std::string tool;
  std::string arguments;
  std::string call_content;  // the "tool_call" event's content
  std::string result;        // the full result text; "…" at the end: its beginning
  bool failed = false;
  std::function<void(const AgentRun&, const std::string& model_text)> check = nullptr;
};

// Runs one call through the loop; the second reply ends the task.
void run_case(AgentRun& run, const ToolCase& c) {
  run.fake.push({openai_completion("", {{"call_1", c.tool, c.arguments}}), openai_completion("ok")});
  ASSERT_TRUE(run.loop());
  const auto events = run.sink.payloads();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["kind"], "tool_call");
  EXPECT_EQ(events[0]["tool"], c.tool);
  EXPECT_EQ(events[0]["content"], c.call_content);
  EXPECT_EQ(events[1]["kind"], "tool_result");
  EXPECT_EQ(events[1]["tool"], c.failed ? c.tool + " (failed)" : c.tool);
  const std::string shown = events[1]["content"];
  ASSERT_EQ(run.fake.requests().size(), 2u);
  const Json tool_message = run.fake.requests()[1].json()["messages"].back();
  EXPECT_EQ(tool_message["tool_call_id"], "call_1");
  const std::string model_text = tool_message["content"];
  if (c.result.ends_with("…")) {
    const std::string head = c.result.substr(0, c.result.size() - std::string("…").size());
    EXPECT_TRUE(model_text.starts_with(head)) << model_text;
  } else {
    EXPECT_EQ(model_text, c.result);
  }
  if (model_text.size() <= kEventResultLimit) {
    EXPECT_EQ(shown, model_text);
  }
  EXPECT_EQ(events[2].dump(), R"({"task_id":"t1","kind":"assistant","content":"ok"})");
  if (c.check) c.check(run, model_text);
}

TEST(AgentTools, EachToolAsTheModelMeetsIt) {
  testing::ScopedEnv secret("GOOGLE_CLIENT_SECRET", "gcs-do-not-leak");
  testing::ScopedEnv deployment_key("ZORV_DEFAULT_PROVIDER_KEY", "sk-do-not-leak");
  testing::FakeTools fakes;
  fakes.add("spawner", "/bin/sleep 1000 &\necho $$ $! > \"$1\"\nexec /bin/sleep 1000");
  const std::string e_acute = "\xC3\xA9";

  const std::vector<ToolCase> cases = {
      {"list the root", "list_dir", R"({"path":""})", "", "dir   a_dir\ndir   b_dir\ndir   link_dir\nfile  c.txt\nfile  z.txt"},
      {"list a folder", "list_dir", R"({"path":"a_dir"})", "a_dir", "file  inner.txt"},
      {"list a file", "list_dir", R"({"path":"c.txt"})", "c.txt", "ERROR: list …", true,
       [](const AgentRun& run, const std::string& text) {
         EXPECT_EQ(text, "ERROR: list " + (run.canonical_project() / "c.txt").string() +
                             ": Not a directory (os error 20)");
       }},
      {"nested write", "write_file", R"({"path":"lib/new/feature/a.dart","content":"caf)" + e_acute + R"("})",
       "lib/new/feature/a.dart (5 chars)", "Wrote 5 bytes to …", false,
       [](const AgentRun& run, const std::string& text) {
         const fs::path target = run.canonical_project() / "lib/new/feature/a.dart";
         EXPECT_EQ(text, "Wrote 5 bytes to " + target.string());
         EXPECT_EQ(read_file(target), "caf\xC3\xA9");
       }},
      // A reply cut short, or a model that forgot the text: the file it named keeps its own.
      {"write without content", "write_file", R"({"path":"c.txt"})", "c.txt (0 chars)",
       "ERROR: write_file needs the content argument: c.txt was not changed", true,
       [](const AgentRun& run, const std::string&) { EXPECT_NE(read_file(run.project / "c.txt"), ""); }},
      {"write of empty content", "write_file", R"({"path":"z.txt","content":""})", "z.txt (0 chars)",
       "Wrote 0 bytes to …", false,
       [](const AgentRun& run, const std::string&) { EXPECT_EQ(read_file(run.project / "z.txt"), ""); }},
      {"read outside", "read_file", R"({"path":"../outside.txt"})", "../outside.txt",
       "ERROR: path escapes project root", true},
      {"write through a new folder with ..", "write_file", R"({"path":"new/../../x/f.txt","content":"x"})",
       "new/../../x/f.txt (1 chars)", "ERROR: path escapes project root", true,
       [](const AgentRun& run, const std::string&) {
         EXPECT_FALSE(fs::exists(run.project / "new"));
         EXPECT_FALSE(fs::exists(run.outer / "x"));
       }},
      {"write through a dangling link out", "write_file", R"({"path":"out_link","content":"pwned"})",
       "out_link (5 chars)", "ERROR: path escapes project root", true,
       [](const AgentRun& run, const std::string&) {
         EXPECT_FALSE(fs::exists(fs::read_symlink(run.project / "out_link")));
       }},
      {"write with Windows separators", "write_file", R"({"path":"lib\\win\\b.dart","content":"x"})",
       "lib\\win\\b.dart (1 chars)", "Wrote 1 bytes to …", false,
       [](const AgentRun& run, const std::string& text) {
         const fs::path target = run.canonical_project() / "lib/win/b.dart";
         EXPECT_EQ(text, "Wrote 1 bytes to " + target.string());
         EXPECT_EQ(read_file(target), "x");
       }},
      {"write to a Windows drive", "write_file", R"({"path":"C:\\Users\\me\\b.dart","content":"x"})",
       "C:\\Users\\me\\b.dart (1 chars)", "ERROR: path escapes project root", true,
       [](const AgentRun& run, const std::string&) { EXPECT_FALSE(fs::exists(run.project / "C:")); }},
      {"write to the home folder", "write_file", R"({"path":"~/b.dart","content":"x"})", "~/b.dart (1 chars)",
       "ERROR: path escapes project root", true,
       [](const AgentRun& run, const std::string&) { EXPECT_FALSE(fs::exists(run.project / "~")); }},
      {"read 5000 bytes", "read_file", R"({"path":"big.txt"})", "big.txt", std::string(5000, 'a'), false,
       [](const AgentRun& run, const std::string&) {
         EXPECT_EQ(run.sink.payloads()[1]["content"], std::string(4000, 'a') + "…\n[truncated 1000 chars]");
       }},
      {"read with a character at the cut", "read_file", R"({"path":"wide.txt"})", "wide.txt",
       std::string(3999, 'a') + e_acute + std::string(999, 'b'), false,
       [](const AgentRun& run, const std::string&) {
         EXPECT_EQ(run.sink.payloads()[1]["content"], std::string(3999, 'a') + "…\n[truncated 1001 chars]");
       }},
      {"read a missing file", "read_file", R"({"path":"nope.txt"})", "nope.txt", "ERROR: read …", true,
       [](const AgentRun& run, const std::string& text) {
         EXPECT_EQ(text, "ERROR: read " + (run.canonical_project() / "nope.txt").string() +
                             ": No such file or directory (os error 2)");
       }},
      {"exit code", "run_command", R"({"command":"exit 3"})", "exit 3", "\n[exit: 3]"},
      {"stdout then stderr", "run_command", R"({"command":"echo out; echo err >&2; pwd"})",
       "echo out; echo err >&2; pwd", "…", false,
       [](const AgentRun& run, const std::string& text) {
         EXPECT_EQ(text, "out\n" + run.canonical_project().string() + "\nerr\n\n[exit: 0]");
       }},
      // The run's outcome is read from its last line: a failed run whose output was cut must not
      // read as one that ended well, to the model or in the chat.
      {"a failed run with a long output", "run_command", R"({"command":"head -c 20000 /dev/zero | tr '\\0' x; exit 3"})",
       "head -c 20000 /dev/zero | tr '\\0' x; exit 3", "xxx…", false,
       [](const AgentRun& run, const std::string& text) {
         EXPECT_TRUE(text.ends_with("…\n[truncated 8010 chars]\n[exit: 3]")) << text.substr(text.size() - 80);
         EXPECT_EQ(text.size(), kModelResultLimit + std::string("…\n[truncated 8010 chars]").size());
         const std::string shown = run.sink.payloads()[1]["content"];
         EXPECT_TRUE(shown.ends_with("…\n[truncated 16010 chars]\n[exit: 3]")) << shown.substr(shown.size() - 80);
       }},
      // Colour codes and the states a progress bar overwrote would fill the chat and the model's share
      // with noise, and push a long run's end out of it.
      {"colour and a progress bar", "run_command",
       R"({"command":"printf '\\033[32mok\\033[0m\\n'; printf '10%%\\r55%%\\r100%%\\n'; echo done"})",
       "printf '\\033[32mok\\033[0m\\n'; printf '10%%\\r55%%\\r100%%\\n'; echo done", "ok\n100%\ndone\n\n[exit: 0]"},
      {"killed by a signal", "run_command", R"({"command":"kill -9 $$"})", "kill -9 $$", "\n[exit: 137]"},
      {"blank command", "run_command", R"({"command":"  \t "})", "  \t ", "ERROR: empty command", true},
      {"unknown tool", "fly", R"({"to":"moon","n":1})", R"({"to":"moon","n":1})", "ERROR: unknown tool: fly", true},
      {"arguments not JSON", "read_file", R"({"path": "c.txt")", "", "ERROR: read …", true,
       [](const AgentRun& run, const std::string& text) {
         EXPECT_EQ(text, "ERROR: read " + run.canonical_project().string() + ": Is a directory (os error 21)");
       }},
      {"time-out", "run_command", R"({"command":")" + fakes.dir().string() + R"(/spawner pids"})",
       fakes.dir().string() + "/spawner pids", "ERROR: command timed out after 180s", true,
       [](const AgentRun& run, const std::string&) {
         std::istringstream pids(read_file(run.project / "pids"));
         pid_t script = 0, grandchild = 0;
         pids >> script >> grandchild;
         ASSERT_GT(script, 0);
         ASSERT_GT(grandchild, 0);
         for (pid_t pid : {script, grandchild}) EXPECT_TRUE(testing::wait_gone_or_zombie(pid)) << pid;
       }},
      {"environment", "run_command", R"({"command":"env"})", "env", "…", false,
       [](const AgentRun&, const std::string& text) {
         EXPECT_EQ(text.find("GOOGLE_CLIENT_SECRET"), std::string::npos);
         EXPECT_EQ(text.find("do-not-leak"), std::string::npos);
         EXPECT_NE(text.find("PATH="), std::string::npos);
         EXPECT_TRUE(text.ends_with("\n[exit: 0]"));
       }},
  };

  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    AgentRun run;
    // Only the time-out case is meant to time out, and its script has ample time to note its processes first;
    // every other command has ample time to end, also on a busy machine.
    run.options.command_timeout = c.name == "time-out" ? 3s : 60s;
    run.options.kill_grace = 200ms;
    const fs::path& p = run.project;
    fs::create_directory(p / "b_dir");
    write_file(p / "a_dir/inner.txt", "i");
    write_file(p / "z.txt", "z");
    write_file(p / "c.txt", "c");
    fs::create_directory_symlink(p / "a_dir", p / "link_dir");
    write_file(run.outer / "outside.txt", "outside");
    fs::create_symlink(run.outer / "gone/target.txt", p / "out_link");
    write_file(p / "big.txt", std::string(5000, 'a'));
    write_file(p / "wide.txt", std::string(3999, 'a') + e_acute + std::string(999, 'b'));
    // The fixture's own entries would crowd the listing cases: they list a copy without them.
    if (c.name == "list the root") {
      for (const char* extra : {"out_link", "big.txt", "wide.txt"}) fs::remove(p / extra);
    }
    run_case(run, c);
  }
}

// A model may ask for a log or a build output of gigabytes: the tool holds only what is shown of it,
// and the note still counts the whole file.
TEST(AgentTools, ALargeFileIsHeldOnlyAsFarAsTheModelIsShownIt) {
  AgentRun run;
  const std::string e_acute = "\xC3\xA9";
  const std::size_t size = std::size_t{8} << 20;
  std::string text = std::string(kModelResultLimit - 1, 'a') + e_acute;  // the cut falls inside é
  text.resize(size, 'b');
  write_file(run.project / "build.log", text);

  AgentToolCall call;
  call.name = "read_file";
  call.arguments = {{"path", "build.log"}};
  const auto read = run_agent_tool({run.project.string(), platform::new_cancel_flag()}, call);
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_LT(read->text.size(), kModelResultLimit + 64);
  EXPECT_EQ(read->text.size() + read->unread, size);

  run_case(run, {"read 8 MiB", "read_file", R"({"path":"build.log"})", "build.log", std::string(kModelResultLimit - 1, 'a') + "…"});
  const auto events = run.sink.payloads();
  const std::string model_text = run.fake.requests()[1].json()["messages"].back()["content"];
  EXPECT_EQ(model_text, std::string(kModelResultLimit - 1, 'a') + "…\n[truncated " + std::to_string(size - (kModelResultLimit - 1)) + " chars]");
  EXPECT_EQ(events[1]["content"], std::string(kEventResultLimit, 'a') + "…\n[truncated " + std::to_string(size - kEventResultLimit) + " chars]");
}

// Started from a terminal window, the program has a controlling terminal: a command asking on it
// (sudo's password, git's user name) fails at once instead of waiting out the time-out.
TEST(AgentTools, APromptOnTheTerminalFailsAtOnce) {
  testing::TempDir project;
  const std::string text = testing::in_terminal_session([&] {
    AgentToolCall call;
    call.name = "run_command";
    call.arguments = {{"command", "printf 'Username: ' >/dev/tty; read -r user </dev/tty || exit 128"}};
    // Only a command stopped on the terminal comes near the time-out.
    auto r = run_agent_tool({project.path().string(), platform::new_cancel_flag(), 60s, 200ms}, call);
    return r ? r->text : "ERROR: " + r.error().text;
  });
  EXPECT_TRUE(text.ends_with("\n[exit: 128]")) << text;
}

}  // namespace
}  // namespace zorv::agent
