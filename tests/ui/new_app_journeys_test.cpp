// A new user's first app, from nothing: a new project made from the project list, its blueprint
// generated, the app created by the agent with the (fake) Flutter tool, its map and screens drawn,
// a screen added by the agent and seen in the drawings, the app run on the web, committed, and all of
// it still there after the program starts again.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/process.h"
#include "ui/device_tools.h"
#include "support/temp_dir.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

FakeReply says(std::string_view text) { return openai_stream({std::string(text)}); }

std::string git(const std::filesystem::path& repo, std::vector<std::string> args) {
  platform::ProcessSpec spec;
  spec.argv = {"git", "-C", repo.string()};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  auto out = platform::run_process(spec, {});
  return out ? out->stdout_text : std::string();
}

constexpr const char* kNodes = "return [...document.querySelectorAll('.graph g[data-id]')].map((g) => g.dataset.id).sort();";

constexpr const char* kBlueprint =
    "# Notes — Blueprint\n\n## Overview\n\nA notes app.\n\n## Screens\n\n- LoginScreen\n- NotesListScreen\n- NoteDetailScreen\n- SettingsScreen";

TEST(NewAppJourneys, ANewUsersFirstAppIsMadeDrawnChangedRunCommittedAndKept) {
  DeviceTools tools({"flutter"});
  Journey j("new-app");
  REQUIRE_JOURNEY(j);
  j.configure_provider();  // else the app opens on its set-up
  // A new user's home has no folder of projects: one is made for them.
  const auto project = j.home() / "ZorvProjects" / "Notes_App";
  // Git knows who commits, as on a machine where git was set up.
  std::ofstream(j.home() / ".gitconfig") << "[user]\n\tname = New User\n\temail = new@example.com\n";

  j.start();
  auto& ui = j.ui();
  // No project yet: the list offers to make one, not only to import one.
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No projects yet')"));
  j.screenshot("no-projects");
  auto offered = ui.wait_for_named("button", "New project…");
  ASSERT_TRUE(offered) << why(offered) << page_text(ui);
  ASSERT_TRUE(ui.click(*offered));
  ASSERT_TRUE(ui.wait_for_named("dialog", "New project"));
  ASSERT_TRUE(ui.wait_until("document.getElementById('new-parent').value !== ''"));
  EXPECT_EQ(*ui.script("return document.getElementById('new-parent').value;"), (j.home() / "ZorvProjects").string());
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Name"), "Notes App"));
  j.screenshot("new-project");
  j.expect_accessible("new project dialog on the list");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Create and open")));
  // Made, listed, picked, and opened where a new app starts: its blueprint.
  auto opened = ui.wait_until("/^#\\/project\\/[^/]+\\/blueprint$/.test(location.hash) && "
                              "document.getElementById('project-switcher')?.selectedOptions[0]?.text === 'Notes_App'", 30s);
  ASSERT_TRUE(opened) << why(opened) << *ui.script("return location.hash + ' ' + document.body.innerText;");
  EXPECT_TRUE(std::filesystem::is_directory(project / ".zorv"));

  // The blueprint, generated from a sentence.
  j.provider().push(FakeReply::sse({openai_text(kBlueprint), std::string(kSseDone)}));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Generate…")));
  ASSERT_TRUE(ui.wait_for_named("dialog", "Generate a blueprint"));
  ASSERT_TRUE(ui.click(*ui.find("input[value=quick]")));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "What is the app?"), "A notes app with login, a list, a note's detail and settings"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Generate")));
  auto written = ui.wait_until("document.getElementById('blueprint-text').value.endsWith('SettingsScreen')", 30s);
  ASSERT_TRUE(written) << why(written) << page_text(ui);
  EXPECT_EQ(read_file(project / ".zorv" / "blueprint.md"), kBlueprint);
  j.screenshot("blueprint");

  // The agent creates the app with Flutter's generator, in the project's folder.
  const std::string create = "flutter create --project-name notes_app --org dev.zorv .";
  j.provider().push(says("Creating the app. " + markup("execute_command", {{"command", create}, {"requires_approval", "false"}})));
  j.provider().push(says(markup("attempt_completion", {{"result", "The notes app is created."}})));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Chat")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("checkbox", "Auto-approve")));
  send(ui, "Create the app from the blueprint");
  auto done = ui.wait_until("document.querySelector('.messages')?.innerText.includes('The notes app is created.')", 60s);
  ASSERT_TRUE(done) << why(done) << page_text(ui);
  EXPECT_NE(read_file(project / "pubspec.yaml").find("name: notes_app"), std::string::npos);
  EXPECT_NE(read_file(project / "lib" / "main.dart").find("class NotesListScreen"), std::string::npos);
  // The blueprint reached the agent.
  const std::string system = j.provider().requests().at(1).json()["messages"][0]["content"];
  EXPECT_NE(system.find("PROJECT BLUEPRINT"), std::string::npos);
  EXPECT_NE(system.find("- NoteDetailScreen"), std::string::npos);
  j.screenshot("created");

  // The map and the screens of the app just made.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Project map")));
  auto laid = ui.wait_until("document.querySelector('.graph')?.dataset.layout === 'layered'", 30s);
  ASSERT_TRUE(laid) << why(laid) << page_text(ui);
  EXPECT_EQ(*ui.script(kNodes), Json({"lib", "test"})) << page_text(ui);
  j.screenshot("map");
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Screens")));
  laid = ui.wait_until("document.querySelector('.graph')?.dataset.layout === 'layered'", 30s);
  ASSERT_TRUE(laid) << why(laid) << page_text(ui);
  EXPECT_EQ(*ui.script(kNodes), Json({"LoginScreen", "NoteDetailScreen", "NotesListScreen", "SettingsScreen"})) << page_text(ui);
  j.screenshot("screens");

  // A screen added by the agent: the drawings follow.
  const std::string about =
      "import 'package:flutter/material.dart';\n\nclass AboutScreen extends StatelessWidget {\n  const AboutScreen({super.key});\n\n"
      "  @override\n  Widget build(BuildContext context) => Scaffold(appBar: AppBar(title: const Text('About')), body: const Text('Notes 1.0'));\n}\n";
  j.provider().push(says(markup("write_to_file", {{"path", "lib/screens/about_screen.dart"}, {"content", about}})));
  j.provider().push(says(markup("attempt_completion", {{"result", "The About screen is added."}})));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Chat")));
  send(ui, "Add an About screen");
  done = ui.wait_until("document.querySelector('.messages')?.innerText.includes('The About screen is added.')", 60s);
  ASSERT_TRUE(done) << why(done) << page_text(ui);
  // The screens drawn before the change are drawn again with the new one, unasked.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Screens")));
  auto grown = ui.wait_until("[...document.querySelectorAll('.graph g[data-id]')].some((g) => g.dataset.id === 'AboutScreen')", 30s);
  EXPECT_TRUE(grown) << why(grown) << *ui.script(kNodes);
  j.screenshot("screens-after");
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Project map")));
  grown = ui.wait_until("[...document.querySelectorAll('.graph g[data-id]')].some((g) => g.dataset.id === 'lib/screens')", 30s);
  EXPECT_TRUE(grown) << why(grown) << *ui.script(kNodes);
  j.screenshot("map-after");

  // Run on the web, in the project's folder.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Run")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'view-title'"));
  EXPECT_EQ(*ui.script("return document.getElementById('run-device').options[0].text;"), "Web preview");
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Run")));
  auto frame = ui.wait_for("iframe[src^='http://127.0.0.1:']", 30s);
  ASSERT_TRUE(frame) << why(frame) << page_text(ui);
  EXPECT_NE(read_file(tools.log()).find("cwd " + project.string() + "\n"), std::string::npos) << read_file(tools.log());
  j.screenshot("running");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Stop")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.status')?.innerText === 'Stopped'", 30s));

  // Committed from the Git panel.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Git")));
  auto init = ui.wait_for_named("button", "Initialise a repository here", 30s);
  ASSERT_TRUE(init) << why(init) << page_text(ui);
  j.screenshot("git-none");
  ASSERT_TRUE(ui.click(*init));
  auto message = ui.wait_for("#commit-message", 30s);
  ASSERT_TRUE(message) << why(message) << page_text(ui);
  ASSERT_TRUE(ui.type(*message, "First version of the notes app"));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Commit all changes")));
  auto committed = ui.wait_until("document.body.innerText.includes('First version of the notes app') && document.body.innerText.includes('No changes.')", 30s);
  EXPECT_TRUE(committed) << why(committed) << page_text(ui);
  EXPECT_NE(git(project, {"log", "--oneline"}).find("First version of the notes app"), std::string::npos);
  const std::string tracked = git(project, {"ls-files"});
  for (const char* f : {"pubspec.yaml", "lib/main.dart", "lib/screens/about_screen.dart", ".zorv/blueprint.md"})
    EXPECT_NE(tracked.find(f), std::string::npos) << f << "\n" << tracked;
  j.screenshot("committed");

  // Started again: the project, its blueprint, its chat and its drawings are all there.
  j.stop();
  j.start();
  auto& again = j.ui();  // a new session: the one above is gone
  open_project(j, "Notes_App");
  auto chat = again.wait_until("document.querySelector('.messages')?.innerText.includes('The About screen is added.')", 30s);
  EXPECT_TRUE(chat) << why(chat) << page_text(again);
  ASSERT_TRUE(again.click(*again.wait_for_named("link", "Screens")));
  laid = again.wait_until("document.querySelector('.graph')?.dataset.layout === 'layered'", 30s);
  ASSERT_TRUE(laid) << why(laid) << page_text(again);
  EXPECT_EQ(*again.script(kNodes), Json({"AboutScreen", "LoginScreen", "NoteDetailScreen", "NotesListScreen", "SettingsScreen"}));
  ASSERT_TRUE(again.click(*again.find_named("link", "Blueprint")));
  auto kept = again.wait_until("document.getElementById('blueprint-text')?.value.endsWith('SettingsScreen')", 30s);
  EXPECT_TRUE(kept) << why(kept) << page_text(again);
  ASSERT_TRUE(again.click(*again.find_named("link", "Git")));
  auto log = again.wait_until("document.body.innerText.includes('First version of the notes app')", 30s);
  EXPECT_TRUE(log) << why(log) << page_text(again);
  j.screenshot("restarted");
}

}  // namespace
}  // namespace zorv::testing
