// The git panel's actions through the real dispatcher: exact git runs against a recording fake git,
// and their effects on real repositories with a local bare origin.
#include "git/actions.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "git/git_fixture.h"
#include "git/runner.h"
#include "git/status.h"
#include "support/app_fixture.h"

namespace zorv::git {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
using testing::commit_file;
using testing::FakeGit;
using testing::GitUser;
using testing::make_repo;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Every push and pull run carries these two -c options, which make git abort a transfer that stays
// under one byte per second for sixty seconds.
constexpr std::string_view kTransfer = "[-c][http.lowSpeedLimit=1][-c][http.lowSpeedTime=60]";
// This read of core.sshCommand comes before each push or pull attempt, as the expected runs show.
constexpr std::string_view kSshProbe = "[config][--get][core.sshCommand]";

// The object form of a failure reply.
Json message(std::string_view text) { return Json{{"message", text}}; }

TEST(GitCommands, ExactRunsRepliesAndRefusalsBeforeAnyRun) {
  // Both SSH variables are cleared so the caller's own SSH settings cannot change the runs
  // recorded below.
  ScopedEnv ssh("GIT_SSH_COMMAND", std::nullopt);
  ScopedEnv ssh_program("GIT_SSH", std::nullopt);
  // Only the branch and short-hash queries and the push and pull runs print anything here. The
  // hash comes padded with spaces so that its trimming shows in the commit reply.
  FakeGit fake(
      "case \"$args\" in\n"
      "  'rev-parse --abbrev-ref HEAD') echo main;;\n"
      "  'rev-parse --short HEAD') echo ' abc1234 ';;\n"
      "  *' push'|*' push -u origin main'|*' pull'|*' pull --ff-only') echo \"out of $args\";;\n"
      "esac\n");
  TempDir dir;
  // A bare .git folder is enough for the fake git; no real repository is made.
  fs::create_directories(dir / ".git");
  const std::string transfer(kTransfer), probe(kSshProbe);
  struct Case {
    std::string command;
    Json args;
    // Patterns naming the runs the fake git is to fail, set anew before each case.
    std::vector<std::string> failing;
    // Every run the fake git recorded for the case, in order, with each argument in brackets; an
    // empty list means the action was refused before git ran.
    std::vector<std::string> runs;
    bool ok;
    // The expected reply: null when the action returns nothing, a string such as the trimmed short
    // hash or the push output, or a message object. It is not compared for git_status.
    Json reply;
  };
  const std::vector<Case> cases = {
      {"git_init", {}, {}, {"[init]"}, true, nullptr},
      {"git_stage", {{"path", "lib/a b.dart"}}, {}, {"[rev-parse][--show-cdup]", "[add][--][lib/a b.dart]"}, true, nullptr},
      {"git_stage", {{"path", "\"a b\\\\c\\303\\251\\t.txt\""}}, {}, {"[rev-parse][--show-cdup]", "[add][--][a b\\cé\t.txt]"}, true, nullptr},
      {"git_stage", {{"path", "old.txt -> \"new name.txt\""}}, {}, {"[rev-parse][--show-cdup]", "[add][--][new name.txt]"}, true, nullptr},
      {"git_stage", {{"path", "\"unterminated"}}, {}, {"[rev-parse][--show-cdup]", "[add][--][\"unterminated]"}, true, nullptr},
      {"git_stage_all", {}, {}, {"[add][-A]"}, true, nullptr},
      {"git_unstage", {{"path", "old.txt -> \"new name.txt\""}}, {}, {"[rev-parse][--show-cdup]", "[restore][--staged][--][old.txt][new name.txt]"},
       true, nullptr},
      {"git_unstage", {{"path", "x.txt"}}, {"restore*"},
       {"[rev-parse][--show-cdup]", "[restore][--staged][--][x.txt]", "[rev-parse][--verify][--quiet][HEAD]"}, false, message("")},
      {"git_discard", {{"path", "x.txt"}}, {}, {"[rev-parse][--show-cdup]", "[checkout][--][x.txt]"}, true, nullptr},
      {"git_discard", {{"path", "a -> b"}}, {"checkout*", "ls-files*"},
       {"[rev-parse][--show-cdup]", "[checkout][--][b]", "[ls-files][--error-unmatch][--][b]"}, true, nullptr},
      {"git_commit", {{"message", "  -m leading  "}}, {},
       {"[add][-A]", "[commit][-m][  -m leading  ]", "[rev-parse][--short][HEAD]"}, true, "abc1234"},
      {"git_commit", {{"message", "m"}, {"stageAll", nullptr}}, {},
       {"[add][-A]", "[commit][-m][m]", "[rev-parse][--short][HEAD]"}, true, "abc1234"},
      {"git_commit", {{"message", "m"}, {"stageAll", false}}, {}, {"[commit][-m][m]", "[rev-parse][--short][HEAD]"},
       true, "abc1234"},
      {"git_commit", {{"message", "m"}}, {"add -A"}, {"[add][-A]"}, false, message("")},
      {"git_push", {}, {probe, "* push"},
       {"[rev-parse][--abbrev-ref][HEAD]", probe, transfer + "[push]", probe, transfer + "[push][-u][origin][main]"},
       true, "out of -c http.lowSpeedLimit=1 -c http.lowSpeedTime=60 push -u origin main\n"},
      {"git_push", {}, {probe}, {"[rev-parse][--abbrev-ref][HEAD]", probe, transfer + "[push]"}, true,
       "out of -c http.lowSpeedLimit=1 -c http.lowSpeedTime=60 push\n"},
      {"git_push", {}, {"rev-parse*"}, {"[rev-parse][--abbrev-ref][HEAD]"}, false, message("")},
      {"git_pull", {}, {probe, "* --ff-only"}, {probe, transfer + "[pull][--ff-only]", probe, transfer + "[pull]"},
       true, "out of -c http.lowSpeedLimit=1 -c http.lowSpeedTime=60 pull\n"},
      {"git_checkout", {{"branch", "feature x"}}, {}, {"[checkout][feature x][--]"}, true, nullptr},
      {"git_create_branch", {{"name", "feature"}}, {}, {"[checkout][-b][feature]"}, true, nullptr},
      {"git_set_remote", {{"url", "u"}}, {}, {"[remote][set-url][origin][u]"}, true, nullptr},
      {"git_set_remote", {{"url", "u"}}, {"remote set-url*"}, {"[remote][set-url][origin][u]", "[remote][add][origin][u]"},
       true, nullptr},
      {"git_set_remote", {{"url", "u"}}, {"remote *"}, {"[remote][set-url][origin][u]", "[remote][add][origin][u]"},
       false, message("")},
      {"git_diff", {{"path", "\"a b\" -> c"}}, {}, {"[rev-parse][--show-cdup]", "[diff][--][a b][c]", "[diff][--cached][--][a b][c]"}, true,
       "(no diff)"},
      {"git_status", {}, {}, {"[rev-parse][--abbrev-ref][HEAD]", "[config][--get][remote.origin.url]",
                              "[rev-list][--left-right][--count][@{upstream}...HEAD]", "[status][--porcelain]",
                              "[branch][--format=%(refname:short)]",
                              "[log][-20][--pretty=format:%H%x1f%h%x1f%s%x1f%an%x1f%ar]"},
       true, nullptr},
      // Refused before git runs.
      {"git_checkout", {{"branch", "-f"}}, {}, {}, false, message("Invalid branch name")},
      {"git_checkout", {{"branch", "--orphan=x"}}, {}, {}, false, message("Invalid branch name")},
      {"git_create_branch", {{"name", "-D"}}, {}, {}, false, message("Invalid branch name")},
      {"git_set_remote", {{"url", "--upload-pack=touch pwned"}}, {}, {}, false, message("Invalid remote URL")},
      {"git_commit", {{"message", " \t\n\u3000"}}, {}, {}, false, message("Commit message is required")},
      {"git_commit", {{"message", "m"}, {"stageAll", "yes"}}, {}, {}, false, nullptr},
      {"git_stage", {{"path", std::string("a\0b", 3)}}, {}, {}, false, message("git argument contains a NUL byte")},
  };
  // Push runs a plain push and, when that fails, push -u origin with the branch, reading
  // core.sshCommand before each attempt. Pull falls back from --ff-only to a plain pull, and
  // setting the remote falls back from set-url to add. A failed restore is followed by a HEAD
  // check, and a failed checkout by ls-files to learn whether the path is tracked. Commit stages
  // everything unless stageAll is false and passes the message untrimmed as one argument after -m.
  AppFixture app;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    fake.set_failing(c.failing);
    Json args = c.args;
    // The project path is added to each case's arguments here, so the table lists only what
    // differs.
    args["projectPath"] = dir.path().string();
    const auto r = app.call(c.command, args);
    // take_runs hands over and clears the record, so each case is compared with its own runs only.
    EXPECT_EQ(fake.take_runs(), c.runs);
    EXPECT_EQ(r.ok, c.ok) << r.value.dump();
    // The status reply is an object built from the fake's empty output; only its runs matter here.
    if (c.command == "git_status") continue;
    // Only the string stageAll case expects a failure with a null reply.
    if (c.reply.is_null() && !c.ok) {
      // The dispatcher's own rejection of an ill-typed argument.
      EXPECT_TRUE(r.value.get<std::string>().starts_with(
          "invalid args `stageAll` for command `git_commit`: invalid type: "))
          << r.value.dump();
      continue;
    }
    EXPECT_EQ(r.value, c.reply);
  }
}

TEST(GitCommands, WhatAFakeGitPrintsIsReadAsGitWouldMeanIt) {
  // This fake prints git-like text: the commit fails with its message on stdout, rev-list prints
  // three numbers, and status lists two files.
  FakeGit fake(
      "case \"$args\" in\n"
      "  'commit -m m') echo '  nothing to commit, working tree clean  '; exit 1;;\n"
      "  'rev-list '*) echo '1 2 3';;\n"
      "  'status --porcelain') printf ' M a.txt\\n?? b c.txt\\n';;\n"
      "esac\n");
  TempDir dir;
  fs::create_directories(dir / ".git");
  AppFixture app;
  const Json project = {{"projectPath", dir.path().string()}};

  Json commit = project;
  commit["message"] = "m";
  commit["stageAll"] = false;
  const auto r = app.call("git_commit", commit);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, message("nothing to commit, working tree clean"));  // only on stdout, trimmed

  const auto s = app.call("git_status", project);
  ASSERT_TRUE(s.ok);
  // rev-list should give two counts; a line of three is not read as ahead and behind, which both
  // stay 0.
  EXPECT_EQ(s.value["ahead"], 0);
  EXPECT_EQ(s.value["behind"], 0);
  EXPECT_EQ(s.value["files"].size(), 2u);
  EXPECT_EQ(s.value["files"][1]["path"], "b c.txt");
}

TEST(GitCommands, NoFolderOrNoRepositoryGivesGitsOwnWords) {
  GitUser user;
  TempDir dir;
  AppFixture app;
  // In a folder that does not exist git cannot start, and the message begins with the action's own
  // prefix.
  const auto missing = app.call("git_stage_all", {{"projectPath", (dir / "missing").string()}});
  ASSERT_FALSE(missing.ok);
  EXPECT_TRUE(missing.value["message"].get<std::string>().starts_with("git not found / failed: "))
      << missing.value.dump();

  // In a plain folder git does run, and its fatal error is passed through as the message.
  const auto plain = app.call("git_stage_all", {{"projectPath", dir.path().string()}});
  ASSERT_FALSE(plain.ok);
  EXPECT_TRUE(plain.value["message"].get<std::string>().starts_with("fatal: not a git repository")) << plain.value.dump();
}

TEST(GitCommit, StagesAllUnlessToldNotAndKeepsTheMessageWhole) {
  GitUser user;
  TempDir dir;
  const auto p = dir / "p";
  make_repo(p, {{"a.txt", "1\n"}, {"b.txt", "1\n"}});
  AppFixture app;

  write_file(p / "a.txt", "2\n");
  write_file(p / "b.txt", "2\n");
  // Only a.txt is staged, so a commit with stageAll false must leave b.txt modified.
  testing::git(p, {"add", "a.txt"});
  const auto only_staged =
      app.call("git_commit", {{"projectPath", p.string()}, {"message", "  -x only a  "}, {"stageAll", false}});
  ASSERT_TRUE(only_staged.ok) << only_staged.value.dump();
  // The reply is the short hash without git's trailing newline.
  EXPECT_EQ(only_staged.value.get<std::string>() + "\n", testing::git(p, {"rev-parse", "--short", "HEAD"}));
  // The message is passed as given, leading spaces and dash included; git keeps the leading spaces
  // and drops the trailing ones, and log adds the blank line.
  EXPECT_EQ(testing::git(p, {"log", "-1", "--pretty=%B"}), "  -x only a\n\n");
  EXPECT_EQ(testing::git(p, {"status", "--porcelain"}), " M b.txt\n");

  // With stageAll absent, the remaining b.txt change is staged and committed.
  const auto all = app.call("git_commit", {{"projectPath", p.string()}, {"message", "rest"}});
  ASSERT_TRUE(all.ok) << all.value.dump();
  write_file(p / "new.txt", "n\n");
  // A null stageAll also stages everything, including a new untracked file.
  ASSERT_TRUE(app.call("git_commit", {{"projectPath", p.string()}, {"message", "new"}, {"stageAll", nullptr}}).ok);
  EXPECT_EQ(testing::git(p, {"status", "--porcelain"}), "");
}

TEST(GitTransfer, PushWithoutUpstreamThenPullOfDivergedBranches) {
  GitUser user;
  TempDir dir;
  const auto origin = dir / "origin.git";
  fs::create_directories(origin);
  testing::git(origin, {"init", "-q", "--bare"});
  const auto p = dir / "p";
  make_repo(p);
  AppFixture app;
  const Json project = {{"projectPath", p.string()}};

  // The first call has no origin to change and adds one; the second replaces its URL.
  ASSERT_TRUE(app.call("git_set_remote", {{"projectPath", p.string()}, {"url", (dir / "wrong.git").string()}}).ok);
  EXPECT_EQ(testing::git(p, {"remote", "get-url", "origin"}), (dir / "wrong.git").string() + "\n");
  ASSERT_TRUE(app.call("git_set_remote", {{"projectPath", p.string()}, {"url", origin.string()}}).ok);
  EXPECT_EQ(testing::git(p, {"remote", "get-url", "origin"}), origin.string() + "\n");

  // No upstream: the plain push fails and push -u origin main runs; git reports on stderr only.
  const auto pushed = app.call("git_push", project);
  ASSERT_TRUE(pushed.ok) << pushed.value.dump();
  // The reply is the text git printed, here its tracking notice.
  EXPECT_EQ(pushed.value, "branch 'main' set up to track 'origin/main'.\n");
  EXPECT_EQ(testing::git(origin, {"rev-parse", "main"}), testing::git(p, {"rev-parse", "HEAD"}));
  // The -u run made origin/main the upstream of main.
  EXPECT_EQ(testing::git(p, {"rev-parse", "--abbrev-ref", "main@{upstream}"}), "origin/main\n");

  // Diverged: ours and theirs each add a commit; --ff-only fails and the plain pull merges.
  testing::git(dir.path(), {"clone", "-q", origin.string(), "other"});
  // A second clone pushes its own commit, so origin and p each have one that the other lacks.
  commit_file(dir / "other", "theirs.txt", "t\n", "theirs");
  testing::git(dir / "other", {"push", "-q"});
  commit_file(p, "ours.txt", "o\n", "ours");
  const auto pulled = app.call("git_pull", project);
  ASSERT_TRUE(pulled.ok) << pulled.value.dump();
  // The merge message shows that the plain pull ran after --ff-only failed.
  EXPECT_NE(pulled.value.get<std::string>().find("Merge made by"), std::string::npos) << pulled.value.dump();
  EXPECT_TRUE(fs::exists(p / "theirs.txt"));
  // Four commits: make_repo's, ours, theirs and the merge.
  EXPECT_EQ(testing::git(p, {"rev-list", "--count", "HEAD"}), "4\n");

  // Now with an upstream, the plain push succeeds.
  ASSERT_TRUE(app.call("git_push", project).ok);
  // The push after the merge needs no -u and brings origin up to p's HEAD.
  EXPECT_EQ(testing::git(origin, {"rev-parse", "main"}), testing::git(p, {"rev-parse", "HEAD"}));
}

TEST(GitTransfer, ARemoteAskingForCredentialsEndsWithGitsOwnErrorInsteadOfAPrompt) {
  httplib::Server server;
  // Every request gets 401 with a Basic challenge, so git asks for credentials.
  server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"git\"");
  });
  // Binds a free loopback port and returns its number; a value that is not positive means no port
  // was bound.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // listen_after_bind blocks, so it runs on its own thread, and the loop below waits until the
  // server is running.
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // With no askpass helper set, a terminal prompt is git's only way to get credentials, and the
  // expected message shows that prompts are disabled.
  ScopedEnv askpass("GIT_ASKPASS", std::nullopt);
  ScopedEnv ssh_askpass("SSH_ASKPASS", std::nullopt);
  GitUser user;
  TempDir dir;
  const auto p = dir / "p";
  make_repo(p);
  testing::git(p, {"remote", "add", "origin", "http://127.0.0.1:" + std::to_string(port) + "/repo.git"});
  AppFixture app;
  for (const char* command : {"git_push", "git_pull"}) {
    SCOPED_TRACE(command);
    const auto r = app.call(command, {{"projectPath", p.string()}});
    EXPECT_FALSE(r.ok);
    // Both push and pull must end with git's own error rather than waiting at a prompt.
    EXPECT_NE(r.value["message"].get<std::string>().find("terminal prompts disabled"), std::string::npos)
        << r.value.dump();
  }
  // stop ends listen_after_bind so the thread can be joined.
  server.stop();
  listener.join();
}

TEST(GitPanelPaths, QuotedNamesAndRenamesAsTheStatusListShowsThem) {
  GitUser user;
  TempDir dir;
  const auto p = dir / "p";
  make_repo(p, {{"old name.txt", "rename me\n"}, {"tracked.txt", "1\n"}});
  AppFixture app;
  auto call = [&](const std::string& command, const std::string& path) {
    const auto r = app.call(command, {{"projectPath", p.string()}, {"path", path}});
    EXPECT_TRUE(r.ok) << command << " " << path << ": " << r.value.dump();
  };
  auto listed = [&] {
    std::vector<std::string> out;
    // Each entry as its path, status word and a staged mark, in the order git_status gives them.
    for (const auto& f : git_status(p).files) out.push_back(f.path + " " + f.status + (f.staged ? " staged" : ""));
    return out;
  };

  write_file(p / "a b.txt", "x\n");
  write_file(p / "caf\xC3\xA9.txt", "x\n");
  // Names holding a space or non-ASCII bytes come back quoted, with é as octal escapes.
  ASSERT_EQ(listed(), (std::vector<std::string>{"\"a b.txt\" untracked", "\"caf\\303\\251.txt\" untracked"}));
  // The panel sends the quoted form back unchanged.
  call("git_stage", "\"a b.txt\"");
  call("git_stage", "\"caf\\303\\251.txt\"");
  EXPECT_EQ(listed(), (std::vector<std::string>{"\"a b.txt\" added staged", "\"caf\\303\\251.txt\" added staged"}));
  call("git_unstage", "\"a b.txt\"");
  // Unstaging returns a b.txt to untracked, and it now lists after the staged file.
  EXPECT_EQ(listed(), (std::vector<std::string>{"\"caf\\303\\251.txt\" added staged", "\"a b.txt\" untracked"}));
  call("git_discard", "\"a b.txt\"");  // untracked: deleted
  EXPECT_FALSE(fs::exists(p / "a b.txt"));
  EXPECT_TRUE(fs::exists(p / "caf\xC3\xA9.txt"));

  // A rename: unstaging takes back both names, staging adds the new one, discarding restores it.
  fs::remove(p / "caf\xC3\xA9.txt");
  // Removing the staged café file from disk and index leaves the rename as the only entry.
  testing::git(p, {"rm", "-q", "--cached", "caf\xC3\xA9.txt"});
  testing::git(p, {"mv", "old name.txt", "new name.txt"});
  const std::string rename = "\"old name.txt\" -> \"new name.txt\"";
  ASSERT_EQ(listed(), (std::vector<std::string>{rename + " renamed staged"}));
  call("git_unstage", rename);
  // Unstaging the rename takes both names out of the index: the old name shows as deleted and the
  // new one as untracked.
  EXPECT_EQ(listed(), (std::vector<std::string>{"\"old name.txt\" deleted", "\"new name.txt\" untracked"}));
  testing::git(p, {"add", "-A"});
  ASSERT_EQ(listed(), (std::vector<std::string>{rename + " renamed staged"}));
  write_file(p / "new name.txt", "changed after the rename\n");
  // The new name is restored from the index, where it holds the renamed file's text.
  call("git_discard", rename);
  EXPECT_EQ(read_file(p / "new name.txt"), "rename me\n");
  call("git_stage", rename);
  EXPECT_EQ(listed(), (std::vector<std::string>{rename + " renamed staged"}));
}

TEST(GitUnstage, InARepositoryWithoutCommitsTakesTheFileOutOfTheIndex) {
  GitUser user;
  TempDir dir;
  const auto p = dir / "p";
  // A repository with no commit, so there is no HEAD yet.
  testing::git(dir.path(), {"init", "-q", p.string()});
  write_file(p / "a b.txt", "first\n");
  write_file(p / "keep.txt", "k\n");
  AppFixture app;
  auto call = [&](const std::string& command, const std::string& path) {
    const auto r = app.call(command, {{"projectPath", p.string()}, {"path", path}});
    EXPECT_TRUE(r.ok) << command << " " << path << ": " << r.value.dump();
  };

  call("git_stage", "\"a b.txt\"");
  call("git_stage", "keep.txt");
  write_file(p / "a b.txt", "changed after staging\n");
  // AM means added to the index and changed since.
  ASSERT_EQ(testing::git(p, {"status", "--porcelain"}), "AM \"a b.txt\"\nA  keep.txt\n");
  // No HEAD to restore the index from: the file leaves the index and keeps its text.
  call("git_unstage", "\"a b.txt\"");
  EXPECT_EQ(testing::git(p, {"status", "--porcelain"}), "A  keep.txt\n?? \"a b.txt\"\n");
  // The file keeps its later edit after leaving the index.
  EXPECT_EQ(read_file(p / "a b.txt"), "changed after staging\n");

  // With a commit, a failing restore is still git's failure, not a reset.
  ASSERT_TRUE(app.call("git_commit", {{"projectPath", p.string()}, {"message", "first"}, {"stageAll", false}}).ok);
  // Once HEAD exists, a path git does not know fails, and git's message names it.
  const auto missing = app.call("git_unstage", {{"projectPath", p.string()}, {"path", "nowhere.txt"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value["message"].get<std::string>().find("nowhere.txt"), std::string::npos) << missing.value.dump();
}

TEST(GitPanelPaths, AProjectInsideARepositoryActsOnThePathsItsStatusLists) {
  GitUser user;
  TempDir dir;
  const auto repo = dir / "repo";
  // The project is a subfolder, with a space and é in its name, below the repository top.
  const auto p = repo / "app \xC3\xA9";
  make_repo(repo, {{"app \xC3\xA9/notes.txt", "project notes\n"}, {"app \xC3\xA9/a.txt", "1\n"}});
  write_file(p / "notes.txt", "unsaved project notes\n");
  write_file(p / "a.txt", "2\n");
  write_file(p / "new.txt", "n\n");
  // A notes.txt at the repository top shares its name with one inside the project.
  write_file(repo / "notes.txt", "outside the project\n");
  AppFixture app;
  auto listed = [&] {
    std::vector<std::string> out;
    for (const auto& f : git_status(p).files) out.push_back(f.path + " " + f.status + (f.staged ? " staged" : ""));
    return out;
  };
  auto call = [&](const std::string& command, const std::string& path) {
    const auto r = app.call(command, {{"projectPath", p.string()}, {"path", path}});
    EXPECT_TRUE(r.ok) << command << " " << path << ": " << r.value.dump();
    return r.value;
  };
  // git lists the paths from the top of the repository, and the panel sends them back so.
  const std::string a = "\"app \\303\\251/a.txt\"", notes = "\"app \\303\\251/notes.txt\"",
                    fresh = "\"app \\303\\251/new.txt\"";
  // The top-level notes.txt is listed too, unquoted because its name is plain ASCII without
  // spaces.
  ASSERT_EQ(listed(), (std::vector<std::string>{a + " modified", notes + " modified", fresh + " untracked",
                                                "notes.txt untracked"}));

  // The unstaged diff shows the added line.
  EXPECT_NE(call("git_diff", a).get<std::string>().find("+2"), std::string::npos);
  call("git_stage", a);
  EXPECT_EQ(listed()[0], a + " modified staged");
  // Once staged, the diff reply carries a # staged section.
  EXPECT_NE(call("git_diff", a).get<std::string>().find("# staged"), std::string::npos);
  call("git_unstage", a);
  EXPECT_EQ(listed()[0], a + " modified");

  // The repository's own notes.txt is not the project's: discarding it leaves the project's edits.
  call("git_discard", "notes.txt");
  EXPECT_EQ(read_file(p / "notes.txt"), "unsaved project notes\n");
  // The name with the project prefix restores the project's own notes.txt.
  call("git_discard", notes);
  EXPECT_EQ(read_file(p / "notes.txt"), "project notes\n");
  call("git_discard", fresh);
  EXPECT_FALSE(fs::exists(p / "new.txt"));
  // Untracked above the project: nothing outside the project is deleted.
  EXPECT_EQ(read_file(repo / "notes.txt"), "outside the project\n");
}

TEST(GitDiscard, DeletesOnlyAnUntrackedFileInsideTheProject) {
  GitUser user;
  TempDir dir;
  const auto p = dir / "p";
  make_repo(p, {{"tracked.txt", "1\n"}, {"a.txt", "1\n"}, {"b.txt", "1\n"}});
  write_file(dir / "outside.txt", "keep\n");
  AppFixture app;
  // Every discard replies ok with null, whether or not it changed anything.
  auto discard = [&](const std::string& path) {
    const auto r = app.call("git_discard", {{"projectPath", p.string()}, {"path", path}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, nullptr);
  };

  write_file(p / "tracked.txt", "changed\n");
  discard("tracked.txt");
  EXPECT_EQ(read_file(p / "tracked.txt"), "1\n");

  write_file(p / "new.txt", "n\n");
  // An untracked file inside the project is deleted.
  discard("new.txt");
  EXPECT_FALSE(fs::exists(p / "new.txt"));

  // Untracked, but not a file: a folder stays, a link goes and its target stays.
  write_file(p / "folder/inner.txt", "n\n");
  // Neither form of the folder name deletes its contents.
  discard("folder");
  discard("folder/");
  EXPECT_TRUE(fs::exists(p / "folder/inner.txt"));
  fs::create_directories(p / "empty");
  discard("empty");
  EXPECT_TRUE(fs::is_directory(p / "empty"));
  fs::create_symlink(p / "tracked.txt", p / "link");
  discard("link");
  EXPECT_FALSE(fs::is_symlink(p / "link"));
  EXPECT_EQ(read_file(p / "tracked.txt"), "1\n");
  // A link leading out of the project fails the containment rule: it stays.
  fs::create_symlink(dir / "outside.txt", p / "out-link");
  discard("out-link");
  EXPECT_TRUE(fs::is_symlink(p / "out-link"));
  EXPECT_EQ(read_file(dir / "outside.txt"), "keep\n");
  // Removed so these entries do not show up in the status check below.
  for (const char* name : {"folder", "empty", "out-link"}) fs::remove_all(p / name);

  // Outside the project: git refuses it, containment too.
  discard("../outside.txt");
  discard((dir / "outside.txt").string());
  EXPECT_EQ(read_file(dir / "outside.txt"), "keep\n");

  // A pattern names one path only: "*.txt" is a file of that name, not every text file.
  write_file(p / "a.txt", "changed\n");
  write_file(p / "b.txt", "changed\n");
  write_file(p / "*.txt", "literal\n");
  discard("*.txt");
  // Only the untracked file literally named *.txt is deleted.
  EXPECT_FALSE(fs::exists(p / "*.txt"));
  EXPECT_EQ(read_file(p / "a.txt"), "changed\n");
  EXPECT_EQ(read_file(p / "b.txt"), "changed\n");
  // ":/" is git's pathspec for the work-tree top; staging it must fail rather than stage every
  // change, as the unchanged status shows.
  const auto staged = app.call("git_stage", {{"projectPath", p.string()}, {"path", ":/"}});
  EXPECT_FALSE(staged.ok);
  EXPECT_EQ(testing::git(p, {"status", "--porcelain"}), " M a.txt\n M b.txt\n");

  // Checkout fails for a tracked, changed file while the index is locked: it must survive.
  write_file(p / ".git/index.lock", "");
  // The failed checkout must not lead to deleting the tracked file.
  discard("a.txt");
  EXPECT_EQ(read_file(p / "a.txt"), "changed\n");
  fs::remove(p / ".git/index.lock");

  // Without git nothing can tell what is tracked: nothing is deleted.
  write_file(p / "untracked.txt", "u\n");
  {
    testing::ToolSandbox no_git;
    discard("untracked.txt");
    discard("a.txt");
  }
  // Neither the untracked file nor the tracked edit was touched.
  EXPECT_TRUE(fs::exists(p / "untracked.txt"));
  EXPECT_EQ(read_file(p / "a.txt"), "changed\n");
}

// A project in a subfolder of a repository: git itself would restore the repository's other files,
// and the edits in them would be lost.
TEST(GitDiscard, KeepsChangesOfFilesAPathLeadsToOutsideTheWorkTree) {
  GitUser user;
  TempDir dir;
  const auto repo = dir / "repo";
  make_repo(repo, {{"keep.txt", "1\n"}, {"sub/other.txt", "1\n"}, {"app/a.txt", "1\n"}});
  const auto p = repo / "app";
  // A link inside the project to a folder that is outside the project but inside the repository.
  fs::create_symlink(repo / "sub", p / "sub-link");
  AppFixture app;
  // Names are as the status list prints them, from the top of the work tree.
  const std::vector<std::string> outside = {"../keep.txt", (repo / "keep.txt").string(), "../repo/keep.txt",
                                           "app/sub-link/other.txt", "app/../../repo/keep.txt"};
  for (const std::string& path : outside) {
    write_file(repo / "keep.txt", "edited\n");
    write_file(repo / "sub/other.txt", "edited\n");
    const auto r = app.call("git_discard", {{"projectPath", p.string()}, {"path", path}});
    EXPECT_TRUE(r.ok) << path;
    // Each of these discards still replies ok yet leaves both edits in place.
    EXPECT_EQ(read_file(repo / "keep.txt"), "edited\n") << path;
    EXPECT_EQ(read_file(repo / "sub/other.txt"), "edited\n") << path;
  }
  // A file the list shows is still restored.
  write_file(p / "a.txt", "edited\n");
  // A path inside the project, given from the work-tree top, is restored as usual.
  EXPECT_TRUE(app.call("git_discard", {{"projectPath", p.string()}, {"path", "app/a.txt"}}).ok);
  EXPECT_EQ(read_file(p / "a.txt"), "1\n");
}

TEST(GitCheckout, AnOptionAsABranchChangesNothingAndANameIsOneArgument) {
  GitUser user;
  TempDir dir;
  const auto p = dir / "p";
  make_repo(p, {{"work.txt", "committed\n"}});
  write_file(p / "work.txt", "uncommitted\n");
  AppFixture app;

  const auto forced = app.call("git_checkout", {{"projectPath", p.string()}, {"branch", "-f"}});
  EXPECT_FALSE(forced.ok);
  EXPECT_EQ(forced.value, message("Invalid branch name"));
  EXPECT_EQ(read_file(p / "work.txt"), "uncommitted\n");

  // A path is no branch: "." would otherwise restore the whole tree.
  EXPECT_FALSE(app.call("git_checkout", {{"projectPath", p.string()}, {"branch", "."}}).ok);
  EXPECT_FALSE(app.call("git_checkout", {{"projectPath", p.string()}, {"branch", "work.txt"}}).ok);
  EXPECT_EQ(read_file(p / "work.txt"), "uncommitted\n");

  // A name with a space stays one argument, so git rejects it and its error quotes the whole name.
  const auto spaced = app.call("git_create_branch", {{"projectPath", p.string()}, {"name", "two words"}});
  EXPECT_FALSE(spaced.ok);
  EXPECT_NE(spaced.value["message"].get<std::string>().find("two words"), std::string::npos);

  ASSERT_TRUE(app.call("git_create_branch", {{"projectPath", p.string()}, {"name", "feature"}}).ok);
  EXPECT_EQ(git_status(p).branch, "feature");
  ASSERT_TRUE(app.call("git_checkout", {{"projectPath", p.string()}, {"branch", "main"}}).ok);
  EXPECT_EQ(git_status(p).branch, "main");
  // Switching branches carries the uncommitted edit along.
  EXPECT_EQ(read_file(p / "work.txt"), "uncommitted\n");
}

}  // namespace
}  // namespace zorv::git
