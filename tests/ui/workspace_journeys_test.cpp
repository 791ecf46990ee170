// The workspace as a new user meets it: the first run's set-up, follow-ups that carry the chat's
// earlier exchanges, sends that fail, questions answered from the composer, the place kept across a
// restart, and the rail, chat and dock by keyboard.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ui/device_tools.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

FakeReply says(std::string_view text) { return openai_stream({std::string(text)}); }
FakeReply completes(std::string_view result) { return says(markup("attempt_completion", {{"result", std::string(result)}})); }

TEST(WorkspaceJourneys, FirstRunLeadsThroughAProviderAndAnImportToAWorkingTask) {
  Journey j("first-run");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.invoke("set_setting", {{"key", "projects.base_dir"}, {"value", project.string()}});
  j.provider().push(FakeReply::json(200, {{"data", {{{"id", "deepseek-chat"}}, {{"id", "o3-mini"}}}}}));
  j.provider().push(completes("Hello back"));
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.wait_for_named("heading", "Set up Zorv"));
  EXPECT_NE(page_text(ui).find("The agent needs a base URL and an API key before its first task"), std::string::npos) << page_text(ui);
  j.screenshot("set-up");
  j.expect_accessible("set-up");

  // The in-house provider has no base URL in this deployment: a test says what is missing.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Test connection")));
  auto no_url = ui.wait_for_named("alert", "Give the provider's base URL first.", 30s);
  EXPECT_TRUE(no_url) << why(no_url) << page_text(ui);

  ASSERT_TRUE(ui.click(*ui.find_named("combobox", "Provider")));
  ASSERT_TRUE(ui.click(*ui.find("#provider option[value=custom]")));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Base URL"), j.provider().base_url()));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "API key"), "sk-first-run"));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Model"), "deepseek-chat"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Test connection")));
  auto answered = ui.wait_for_named("status", "The provider answered: 2 models offered.", 30s);
  ASSERT_TRUE(answered) << why(answered) << page_text(ui);
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Save provider")));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('✓ ready')"));
  // Ready shows once the provider's own settings are written; the rest of the form follows.
  EXPECT_TRUE(eventually([&] { return j.setting("ai.key.custom") == "sk-first-run"; }, 10s)) << j.setting("ai.key.custom").value_or("(none)");

  ASSERT_TRUE(ui.click(*ui.find_named("button", "Import project…")));
  ASSERT_TRUE(j.send_keys_to_window("Import a project folder", "alt+o"));
  auto open = ui.wait_for_named("link", "Open demo_app", 30s);
  ASSERT_TRUE(open) << why(open) << page_text(ui);
  j.screenshot("ready");
  ASSERT_TRUE(ui.click(*open));
  send(ui, "Say hello");
  auto done = ui.wait_for_named("heading", "Task complete", 30s);
  ASSERT_TRUE(done) << why(done) << page_text(ui);
  EXPECT_EQ(j.provider().requests().at(1).header("authorization"), "Bearer sk-first-run");
  j.screenshot("first-task");
}

TEST(WorkspaceJourneys, AFollowUpCarriesTheEarlierExchangeAndAFailedSendLeavesNothing) {
  Journey j("follow-up");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.provider().push({completes("Created README.md with a short description"), completes("Wrote README.de.md")});
  j.start();
  auto& ui = j.ui();
  open_project(j, "demo_app");

  send(ui, "Write a README for this app");
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  ASSERT_TRUE(ui.wait_until("!document.querySelector('.composer .danger')"));
  send(ui, "Now translate that file to German");
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('Wrote README.de.md')", 30s));
  const std::string second = j.provider().requests().at(1).body;
  for (const char* part : {"Write a README for this app", "Created README.md with a short description", "Now translate that file to German"})
    EXPECT_NE(second.find(part), std::string::npos) << part << " in " << second;
  EXPECT_LT(second.find("Created README.md"), second.find("Now translate that file"));
  auto folded = ui.script("return [...document.querySelectorAll('.bubble.user summary')].map((s) => s.innerText);");
  EXPECT_EQ(*folded, Json({"with 2 earlier messages"}));
  j.screenshot("follow-up");

  // A provider without a key: the send fails, adds no bubble, keeps the text and offers the settings.
  j.invoke("set_setting", {{"key", "ai.base_url"}, {"value", "https://provider.example.invalid/v1"}});
  j.invoke("set_setting", {{"key", "ai.api_key"}, {"value", ""}});
  // Saves come at most once a second: the last answer may be stored a moment after it shows.
  const Json id = j.invoke("chats_list", {{"projectPath", project.string()}})[0]["id"];
  Json before;
  ASSERT_TRUE(eventually([&] {
    before = j.invoke("chat_get", {{"id", id}});
    return before["blocks"].get<std::string>().find("Wrote README.de.md") != std::string::npos;
  }, 30s));
  send(ui, "And a French one");
  auto failed = ui.wait_for_named("alert", "Not sent: No API key set — configure a provider in Settings", 30s);
  ASSERT_TRUE(failed) << why(failed) << page_text(ui);
  EXPECT_EQ(*ui.script("return document.querySelectorAll('.messages .block[data-kind=user]').length;"), 2);
  EXPECT_EQ(*ui.script("return document.getElementById('prompt').value;"), "And a French one");
  EXPECT_EQ(*ui.script("return document.activeElement?.id;"), "prompt");
  EXPECT_EQ(j.provider().requests().size(), 2u);
  const Json after = j.invoke("chat_get", {{"id", before["id"]}});
  EXPECT_EQ(after["blocks"], before["blocks"]);
  j.screenshot("send-failed");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Open Settings")));
  ASSERT_TRUE(ui.wait_until("location.hash.endsWith('/settings') && document.activeElement?.id === 'view-title'"));
  j.expect_accessible("settings beside the chat");
}

TEST(WorkspaceJourneys, TheComposerAnswersAWaitingQuestionInsteadOfStartingATask) {
  Journey j("answer-from-composer");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.provider().push({says(markup("ask_followup_question", {{"question", "Which flavor?"}, {"options", R"(["dev","prod"])"}})),
                     completes("Set up prod")});
  j.start();
  auto& ui = j.ui();
  open_project(j, "demo_app");
  send(ui, "Set up the flavors");
  ASSERT_TRUE(ui.wait_for_named("button", "prod", 30s));
  ASSERT_TRUE(ui.wait_for_named("textbox", "Answer the agent"));
  EXPECT_EQ(*ui.script("return document.getElementById('prompt').placeholder;"), "Answer the agent’s question… (Ctrl+Enter sends)");
  j.screenshot("question-waiting");
  send(ui, "staging");
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  EXPECT_EQ(j.provider().requests().size(), 2u);
  EXPECT_NE(j.provider().requests().at(1).body.find("<answer>\\nstaging\\n</answer>"), std::string::npos) << j.provider().requests().at(1).body;
  EXPECT_EQ(*ui.script("return document.querySelectorAll('.messages .block[data-kind=user]').length;"), 1);
  EXPECT_NE(page_text(ui).find("Answered: staging"), std::string::npos);
}

TEST(WorkspaceJourneys, ARestartComesBackToTheSameProjectPanelChatAndDraft) {
  Journey j("restart-place");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  const Json imported = j.invoke("import_project", {{"path", project.string()}});
  j.provider().push(completes("Done first"));
  j.start();
  auto& ui = j.ui();
  open_project(j, "demo_app");
  send(ui, "First task");
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  const std::string chat = j.invoke("chats_list", {{"projectPath", project.string()}})[0]["id"];

  // To Settings: the chat docks beside it, with a half-typed follow-up.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Settings")));
  ASSERT_TRUE(ui.wait_until("location.hash.endsWith('/settings') && document.querySelector('#dock #prompt') !== null"));
  EXPECT_EQ(*ui.script("return document.getElementById('dock-chat').value;"), chat);
  ASSERT_TRUE(ui.type(*ui.find("#dock #prompt"), "Then the second"));
  ASSERT_TRUE(eventually([&] { return j.setting("ui.drafts").value_or("").find("Then the second") != std::string::npos; }, 10s));
  j.screenshot("docked-draft");

  j.stop();
  j.start();
  auto& again = j.ui();
  const std::string id = imported["id"];
  ASSERT_TRUE(again.wait_until("location.hash === '#/project/" + id + "/settings'"));
  ASSERT_TRUE(again.wait_until("document.querySelector('#dock #prompt')?.value === 'Then the second'"));
  EXPECT_EQ(*again.script("return document.getElementById('dock-chat').value;"), chat);
  EXPECT_EQ(*again.script("return document.title;"), "demo_app — Zorv");
  EXPECT_NE(page_text(again).find("Done first"), std::string::npos);
  j.screenshot("restored");
  j.expect_accessible("restored workspace");
}

// Closed by the window's close button the moment a reply finished and a follow-up was typed: the
// reply, the follow-up and the place are all there after the restart.
TEST(WorkspaceJourneys, ClosingTheWindowAtOnceKeepsTheFinishedReplyTheDraftAndThePlace) {
  Journey j("close-at-once");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  const Json imported = j.invoke("import_project", {{"path", project.string()}});
  std::vector<std::string> pieces;
  for (int i = 0; i < 6; ++i) pieces.push_back(fmt::format("Step {} done. ", i));
  pieces.push_back(markup("attempt_completion", {{"result", "Everything is in place"}}));
  FakeReply reply = openai_stream(pieces);
  reply.chunk_delay = 250ms;
  j.provider().push(std::move(reply));
  j.start();
  auto& ui = j.ui();
  open_project(j, "demo_app");
  send(ui, "Do the work");
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Git")));
  ASSERT_TRUE(ui.wait_until("location.hash.endsWith('/git') && document.querySelector('#dock #prompt') !== null"));
  ASSERT_TRUE(ui.type(*ui.find("#dock #prompt"), "Now the tests"));
  // Closed as soon as the text shows, not before: a loaded machine may still be handing the page
  // the keys the driver sent.
  auto typed = ui.wait_until("document.querySelector('#dock #prompt')?.value === 'Now the tests'");
  ASSERT_TRUE(typed) << why(typed) << *ui.script("return [document.querySelector('#dock #prompt')?.value, document.activeElement?.outerHTML.slice(0, 120), location.hash];");
  ASSERT_TRUE(j.close_window());
  ASSERT_TRUE(eventually([&] { return !j.window_shows(); }, 30s));
  j.stop();

  j.start();
  auto& again = j.ui();
  const std::string id = imported["id"];
  auto place = again.wait_until("location.hash === '#/project/" + id + "/git'");
  EXPECT_TRUE(place) << why(place) << j.setting("ui.place").value_or("(none)");
  auto draft = again.wait_until("document.querySelector('#dock #prompt')?.value === 'Now the tests'");
  EXPECT_TRUE(draft) << why(draft) << j.setting("ui.drafts").value_or("(none)");
  auto done = again.wait_until("document.querySelector('#dock .messages')?.innerText.includes('Everything is in place') ?? false");
  EXPECT_TRUE(done) << why(done) << page_text(again);
  EXPECT_FALSE(*again.script("return document.querySelector('#dock').innerText.includes('Ended with the app');"));
  j.screenshot("restored");
}

// A project removed from the list while its agent works and its app runs: nothing would show that
// work any more, so it stops; the chat, imported again, says where its task stopped.
TEST(WorkspaceJourneys, RemovingAProjectStopsItsAgentAndItsApp) {
  DeviceTools tools({"flutter"});
  Journey j("remove-busy-project");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  FakeReply endless = FakeReply::sse({openai_text("Reading "), openai_text("the project ")});
  endless.chunk_delay = 200ms;
  endless.stall = 120s;
  j.provider().push(std::move(endless));
  j.start();
  auto& ui = j.ui();
  const auto strip = [&] { return *ui.script("return document.querySelector('.status-strip').innerText;"); };
  open_project(j, "demo_app");
  send(ui, "Read the project");
  ASSERT_TRUE(ui.wait_until("document.querySelector('.messages').innerText.includes('Reading the project')", 30s));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Run")));
  ASSERT_TRUE(ui.click(*ui.wait_for("#run-start")));
  auto both = ui.wait_until("document.querySelector('.status-strip').innerText.includes('Flutter app running in demo_app') && "
                            "document.querySelector('.status-strip').innerText.includes('Agent working in demo_app')", 60s);
  ASSERT_TRUE(both) << why(both) << strip();

  ASSERT_TRUE(ui.click(*ui.find_named("link", "Projects")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Remove demo_app")));
  auto confirm = ui.wait_for_named("dialog", "Remove demo_app?");
  ASSERT_TRUE(confirm) << why(confirm);
  EXPECT_NE(page_text(ui).find("Removing it stops what still runs in it: the agent’s tasks, the Flutter app."), std::string::npos) << page_text(ui);
  j.screenshot("remove-busy");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Remove")));
  ASSERT_TRUE(ui.wait_until("!document.body.innerText.includes('Open demo_app')"));
  auto idle = ui.wait_until("document.querySelector('.status-strip').innerText.trim() === 'Nothing running'", 60s);
  EXPECT_TRUE(idle) << why(idle) << strip();
  j.screenshot("removed");

  // Imported again, its chat is back with the task stopped, not running.
  j.invoke("import_project", {{"path", project.string()}});
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Doctor")));
  ASSERT_TRUE(ui.wait_until("location.hash === '#/doctor'"));
  open_project(j, "demo_app");
  ASSERT_TRUE(ui.click(*ui.wait_for(".chat-list a[title='Read the project']")));
  auto stopped = ui.wait_until("document.querySelector('.messages')?.innerText.includes('Stopped.') ?? false", 30s);
  EXPECT_TRUE(stopped) << why(stopped) << page_text(ui);
  EXPECT_FALSE(*ui.script("return document.querySelector('.chat-list').innerText.includes('Running');"));
}

// A project imported from outside while the window is open (zorv-invoke) opens by its address; an
// address of no project says so.
TEST(WorkspaceJourneys, AProjectImportedFromOutsideOpensByItsAddress) {
  Journey j("imported-from-outside");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  j.invoke("import_project", {{"path", j.make_project("first_app").string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.wait_for_named("button", "Open first_app", 30s));
  const Json later = j.invoke("import_project", {{"path", j.make_project("later_app").string()}});
  const std::string id = later["id"];
  ASSERT_TRUE(ui.script("location.hash = '#/project/" + id + "/files';"));
  const std::string shown = "document.querySelector('main').innerText";
  auto heading = ui.wait_for_named("heading", "Files", 30s);
  ASSERT_TRUE(heading) << why(heading) << *ui.script("return " + shown + ";");
  ASSERT_TRUE(ui.wait_until("document.getElementById('project-switcher').selectedOptions[0]?.textContent === 'later_app'"));
  EXPECT_TRUE(ui.wait_for_named("treeitem", "lib", 30s));
  ASSERT_TRUE(ui.script("location.hash = '#/project/no-such-project/files';"));
  auto gone = ui.wait_for_named("heading", "Project not found", 30s);
  ASSERT_TRUE(gone) << why(gone) << *ui.script("return " + shown + ";");
}

// What another program on the same data folder (zorv-invoke, a second window) added while the user
// was in it shows once the window has the focus again: a project in the list and the switcher, a
// chat in the project's chat list.
TEST(WorkspaceJourneys, WhatAnotherProgramAddedShowsWhenTheWindowHasTheFocusAgain) {
  Journey j("added-by-another-program");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto first = j.make_project("first_app");
  j.invoke("import_project", {{"path", first.string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.wait_for_named("button", "Open first_app", 30s));
  j.invoke("import_project", {{"path", j.make_project("later_app").string()}});
  ASSERT_TRUE(ui.script("window.dispatchEvent(new FocusEvent('focus'));"));
  auto listed = ui.wait_for_named("button", "Open later_app", 10s);
  ASSERT_TRUE(listed) << why(listed) << page_text(ui);
  EXPECT_TRUE(ui.wait_until("[...document.getElementById('project-switcher').options].some((o) => o.textContent === 'later_app')"));

  open_project(j, "first_app");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_for(".chat-list", 30s));
  j.invoke("chat_save", {{"id", "chat-from-outside"},
                         {"projectPath", first.string()},
                         {"title", "Written elsewhere"},
                         {"blocks", R"({"v":1,"blocks":[]})"}});
  ASSERT_TRUE(ui.script("window.dispatchEvent(new FocusEvent('focus'));"));
  auto chat = ui.wait_until("document.querySelector('.chat-list')?.innerText.includes('Written elsewhere')", 10s);
  EXPECT_TRUE(chat) << why(chat) << page_text(ui);
}

// A project whose folder was moved while the program was closed is not opened again at start: the
// list says the folder is gone, and the switcher does not offer it. Moved back, it opens as before.
TEST(WorkspaceJourneys, AProjectMovedWhileClosedIsNotOpenedAgainAtStart) {
  Journey j("moved-while-closed");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto project = j.make_project("moving_app");
  const Json moving = j.invoke("import_project", {{"path", project.string()}});
  const Json staying = j.invoke("import_project", {{"path", j.make_project("staying_app").string()}});
  const std::string id = moving["id"];
  j.start();
  open_project(j, "moving_app");
  ASSERT_TRUE(eventually([&] { return j.setting("ui.place").value_or("").find(id) != std::string::npos; }, 10s));
  j.stop();

  const auto moved = project.parent_path() / "moved_app";
  std::filesystem::rename(project, moved);
  j.start();
  auto& ui = j.ui();
  auto listed = ui.wait_until("location.hash === '#/projects' && document.getElementById('missing-" + id + "') !== null", 30s);
  ASSERT_TRUE(listed) << why(listed) << *ui.script("return location.hash + ' ' + document.body.innerText;");
  EXPECT_EQ(*ui.script("return document.title;"), "Zorv");
  const std::string option = "document.querySelector(\"#project-switcher option[value='{}']\").disabled";
  EXPECT_EQ(*ui.script("return " + fmt::format(fmt::runtime(option), id) + ";"), true);
  EXPECT_EQ(*ui.script("return " + fmt::format(fmt::runtime(option), staying["id"].get<std::string>()) + ";"), false);
  j.screenshot("moved");

  j.stop();
  std::filesystem::rename(moved, project);
  j.start();
  auto& back = j.ui();
  auto reopened = back.wait_until("location.hash.startsWith('#/project/" + id + "/') && document.getElementById('prompt') !== null", 30s);
  ASSERT_TRUE(reopened) << why(reopened) << *back.script("return location.hash;");
}

TEST(WorkspaceJourneys, RailChatAndDockByKeyboardAlone) {
  Journey j("workspace-keyboard");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  for (const char* other : {"other_app", "third_app"}) j.invoke("import_project", {{"path", j.make_project(other).string()}});
  j.provider().push({completes("One"), completes("Two")});
  j.start();
  auto& ui = j.ui();
  open_project(j, "demo_app");
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'view-title'"));

  // Ctrl+L: the composer; Ctrl+Enter sends; focus stays there for the next request.
  ASSERT_TRUE(ui.chord({key::Control, "l"}));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'prompt'"));
  ASSERT_TRUE(ui.press({"G", "o"}));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  EXPECT_EQ(*ui.script("return document.activeElement?.id;"), "prompt");

  // Ctrl+2 jumps to the rail's second panel; the arrows move along the rail, End to its last entry.
  auto second = ui.script("return document.querySelectorAll('.rail a[data-item]')[2].getAttribute('href');");
  ASSERT_TRUE(second && second->is_string()) << why(second);
  ASSERT_TRUE(ui.chord({key::Control, "2"}));
  ASSERT_TRUE(ui.wait_until("location.hash === " + second->dump() + " && document.activeElement?.id === 'view-title'"));
  ASSERT_TRUE(ui.chord({key::Shift, key::Tab}));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.matches('.rail a[aria-current=page]')"));
  ASSERT_TRUE(ui.press({key::End}));
  EXPECT_EQ(*ui.active_name(), "Doctor");
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_until("location.hash.endsWith('/doctor') && document.activeElement?.id === 'view-title'"));

  // The dock: Ctrl+L reaches its composer; the handle resizes it by arrows; it collapses and comes back.
  ASSERT_TRUE(ui.chord({key::Control, "l"}));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.closest('#dock') && document.activeElement.id === 'prompt'"));
  ASSERT_TRUE(ui.press({"A", "g", "a", "i", "n"}));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  ASSERT_TRUE(ui.wait_until("document.querySelector('#dock').innerText.includes('Two')", 30s));
  ASSERT_TRUE(ui.tab_to("Resize the chat", true));
  const Json width = *ui.script("return document.querySelector('#dock').getBoundingClientRect().width;");
  ASSERT_TRUE(ui.press({key::ArrowLeft, key::ArrowLeft}));
  ASSERT_TRUE(ui.wait_until(fmt::format("document.querySelector('#dock').getBoundingClientRect().width > {} + 20", width.get<double>())));
  ASSERT_TRUE(ui.tab_to("Hide the chat"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_until("document.querySelector('#dock') === null"));
  // Focus goes to the button that took the pressed one's place, each way.
  EXPECT_TRUE(ui.wait_until("document.activeElement?.getAttribute('aria-expanded') === 'false'", 5s)) << *ui.active_name();
  ASSERT_TRUE(ui.press({key::Enter}));
  EXPECT_TRUE(ui.wait_until("document.activeElement?.closest('#dock') && document.activeElement.getAttribute('aria-label') === 'Hide the chat'", 5s))
      << *ui.active_name();
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_until("document.querySelector('#dock') === null"));
  ASSERT_TRUE(ui.chord({key::Control, "l"}));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.closest('#dock') && document.activeElement.id === 'prompt'"));
  j.screenshot("dock-by-keyboard");
  j.expect_accessible("doctor with the dock");

  // The project switcher: an arrow key on it opens the next project at once; the focus stays on it
  // and its order stays put (the list is most recently opened first), so the arrows step through
  // every project.
  ASSERT_TRUE(ui.tab_to("Project", true));
  const Json order = *ui.script("return [...document.getElementById('project-switcher').options].slice(1).map((o) => o.value);");
  ASSERT_EQ(order.size(), 3u) << order;
  const int at = ui.script("return document.getElementById('project-switcher').selectedIndex - 1;")->get<int>();
  const bool down = at == 0;
  for (int step = 1; step <= 2; ++step) {
    ASSERT_TRUE(ui.press({down ? key::ArrowDown : key::ArrowUp}));
    const std::string id = order[down ? at + step : at - step];
    auto moved = ui.wait_until("location.hash.startsWith('#/project/" + id + "/')", 10s);
    ASSERT_TRUE(moved) << why(moved) << step << " " << order << " " << *ui.script("return location.hash;");
    // A heading taking the focus would have it once the panel shows and two frames have passed.
    ASSERT_TRUE(ui.wait_until("document.getElementById('view-title') !== null"));
    ASSERT_TRUE(ui.async_script("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"));
    EXPECT_EQ(*ui.script("return document.activeElement?.id;"), "project-switcher");
  }
}

TEST(WorkspaceJourneys, AChatStartedInTheDockAfterTheChatPanelShowsItsTaskRunningAndCancels) {
  Journey j("dock-started-chat");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  FakeReply endless = FakeReply::sse({openai_text("Reading "), openai_text("the project ")});
  endless.chunk_delay = 200ms;
  endless.stall = 60s;
  j.provider().push(std::move(endless));
  j.start();
  auto& ui = j.ui();
  // The workspace opens on the chat panel's new chat; the user goes to Git and asks from the dock.
  open_project(j, "demo_app");
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Git")));
  ASSERT_TRUE(ui.wait_until("location.hash.endsWith('/git') && document.querySelector('#dock #prompt') !== null"));
  ASSERT_TRUE(ui.type(*ui.find("#dock #prompt"), "Read the project"));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  auto shown = ui.wait_until("document.querySelector('#dock .messages').innerText.includes('Reading the project')", 30s);
  ASSERT_TRUE(shown) << why(shown) << page_text(ui);
  auto working = ui.wait_until("document.querySelector('#dock').innerText.includes('The agent is working…')", 30s);
  ASSERT_TRUE(working) << why(working) << *ui.script("return document.querySelector('#dock').innerText;");
  j.screenshot("running-in-dock");
  auto cancel = ui.find_named("button", "Cancel");
  ASSERT_TRUE(cancel) << why(cancel);
  ASSERT_TRUE(ui.click(*cancel));
  auto stopped = ui.wait_until("document.querySelector('#dock .block[data-kind=stopped]') !== null && "
                               "document.querySelector('.status-strip').innerText.includes('Nothing running')", 30s);
  ASSERT_TRUE(stopped) << why(stopped) << page_text(ui);
}

// The doctor's checks go on while the user is elsewhere: back on the panel, it shows them still under way
// and takes no second run, and the status strip names them until they end.
TEST(WorkspaceJourneys, TheDoctorsChecksStillShowUnderWayAfterLeavingThePanelAndComingBack) {
  DeviceTools tools({});
  const auto gate = tools.dir() / "release";
  write_fake_tool(tools.bin(), "flutter", fmt::format("while [ ! -f '{}' ]; do /bin/sleep 0.05; done\necho 'Flutter 3.27.1 • channel stable'", gate.string()));
  Journey j("doctor-away");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Doctor")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Run checks")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.status-strip').innerText.includes('Checking the toolchain')", 30s));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Projects")));
  ASSERT_TRUE(ui.wait_until("location.hash === '#/projects'"));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Doctor")));
  auto busy = ui.wait_until("document.querySelector('.doctor [aria-busy=true]') !== null && document.querySelector('.doctor [role=status]')?.innerText.includes('Checking the toolchain')", 30s);
  EXPECT_TRUE(busy) << why(busy) << *ui.script("return document.querySelector('.doctor').innerText;");
  j.screenshot("under-way");
  // The live regions in the panel while the checks run: the end of the run is said in one of them.
  ASSERT_TRUE(ui.script("window.__liveBefore = [...document.querySelectorAll('.doctor [role=status], .doctor [aria-live]')]; return true;"));
  write_file(gate, "");
  auto done = ui.wait_until("document.querySelector('.doctor').innerText.includes('Checked,') && document.querySelector('.status-strip').innerText.trim() === 'Nothing running'", 60s);
  ASSERT_TRUE(done) << why(done) << *ui.script("return document.body.innerText;");
  EXPECT_EQ(*ui.script("const p = [...document.querySelectorAll('.doctor p')].find((e) => e.innerText.startsWith('Checked,'));"
                       "return window.__liveBefore.some((r) => r.contains(p));"),
            true);
  EXPECT_TRUE(*ui.script("return document.querySelector('.doctor').innerText.includes('3.27.1');"));
}

TEST(WorkspaceJourneys, LeavingSettingsWithUnsavedEditsAsksFirst) {
  Journey j("settings-guard");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Settings")));
  ASSERT_TRUE(ui.wait_for_named("textbox", "Model"));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Cheap model"), "mini"));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Doctor")));
  auto ask = ui.wait_for_named("dialog", "Leave without saving?");
  ASSERT_TRUE(ask) << why(ask);
  EXPECT_TRUE(*ui.script("return location.hash === '#/settings';"));
  j.screenshot("leave-guard");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Stay")));
  // Enter in a field saves; then leaving asks nothing.
  ASSERT_TRUE(ui.click(*ui.find_named("textbox", "Cheap model")));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_for_named("status", "Saved."));
  EXPECT_EQ(j.setting("ai.cheap.model"), "mini");
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Doctor")));
  ASSERT_TRUE(ui.wait_until("location.hash === '#/doctor'"));
  // And "Leave without saving" leaves without writing.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Settings")));
  ASSERT_TRUE(ui.type(*ui.wait_for_named("textbox", "Cheap model"), "x"));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Doctor")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Leave without saving")));
  ASSERT_TRUE(ui.wait_until("location.hash === '#/doctor'"));
  EXPECT_EQ(j.setting("ai.cheap.model"), "mini");
}

TEST(WorkspaceJourneys, StayingWithUnsavedSettingsKeepsTheSwitcherOnTheOpenProject) {
  Journey j("settings-guard-switcher");
  REQUIRE_JOURNEY(j);
  const auto a = j.make_project("app_a");
  const auto b = j.make_project("app_b");
  j.configure_provider();
  const std::string ida = j.invoke("import_project", {{"path", a.string()}})["id"];
  const std::string idb = j.invoke("import_project", {{"path", b.string()}})["id"];
  j.start();
  auto& ui = j.ui();
  open_project(j, "app_a");
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Settings")));
  ASSERT_TRUE(ui.type(*ui.wait_for_named("textbox", "Cheap model"), "mini"));
  const std::string shown = "(() => { const s = document.getElementById('project-switcher'); return s.options[s.selectedIndex].text; })()";
  const auto choose = [&](const std::string& id) {
    ASSERT_TRUE(ui.click(*ui.find("#project-switcher")));
    ASSERT_TRUE(ui.click(*ui.find("#project-switcher option[value='" + id + "']")));
  };

  choose(idb);
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Stay")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('[role=dialog]') === null"));
  EXPECT_EQ(*ui.script("return location.hash;"), "#/project/" + ida + "/settings");
  EXPECT_EQ(*ui.script("return " + shown + ";"), "app_a");
  j.screenshot("stayed");

  choose(idb);
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Leave without saving")));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + idb + "/chat')"));
  ASSERT_TRUE(ui.wait_until(shown + " === 'app_b'"));
}


// A key pressed to key in a word with an input method (Esc dropping a candidate, Enter taking one,
// the arrows moving through them) belongs to the input method: it neither stops the task, closes a
// dialog, saves the settings nor leaves the field. The page cannot tell such a key from another but by
// its marks, which a script sets as the input method would.
constexpr const char* kComposingKey = R"js(
const [css, key] = arguments;
const el = document.querySelector(css);
el.focus();
el.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
const e = new KeyboardEvent('keydown', { key, isComposing: true, keyCode: 229, bubbles: true, cancelable: true });
el.dispatchEvent(e);
// The key that ends a composition, as WebKit sends it: after compositionend, marked by its code alone.
el.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: '漢字' }));
el.dispatchEvent(new KeyboardEvent('keydown', { key, keyCode: 229, bubbles: true, cancelable: true }));
return e.defaultPrevented;
)js";

// at(word): where the word's first appearance in the element arguments[0] names starts, from the left.
constexpr const char* kWordsLeftEdge = R"js(
const box = document.querySelector(arguments[0]);
const at = (word) => {
  const walk = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) {
    const i = n.data.indexOf(word);
    if (i < 0) continue;
    const r = document.createRange();
    r.setStart(n, i);
    r.setEnd(n, i + word.length);
    return r.getBoundingClientRect().left;
  }
  return null;
};
)js";

TEST(WorkspaceJourneys, TextInOtherScriptsReadsInItsOwnDirectionAndAnInputMethodsKeysStayWithIt) {
  Journey j("other-scripts");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("متجر");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.invoke("memory_add", {{"projectPath", project.string()}, {"kind", "decision"}, {"text", "نستخدم Riverpod لإدارة الحالة"}});
  FakeReply endless = FakeReply::sse({openai_text("مرحبا! سأشغّل `flutter test` الآن.\n\n")});
  endless.stall = 120s;
  j.provider().push(std::move(endless));
  j.start();
  auto& ui = j.ui();
  open_project(j, "متجر");
  send(ui, "شغّل الاختبارات");
  auto shown = ui.wait_until("document.querySelector('.messages .block[data-kind=text] p')?.innerText.includes('الآن')", 30s);
  ASSERT_TRUE(shown) << why(shown) << page_text(ui);
  auto cancel = ui.wait_for_named("button", "Cancel", 30s);
  ASSERT_TRUE(cancel) << why(cancel);

  // The request, the reply and what the composer holds each read right to left, the code where it belongs.
  ASSERT_TRUE(ui.type(*ui.find("#prompt"), "ثم أصلح `main.dart`"));
  auto dirs = ui.script(
      "return ['.block[data-kind=user] .prompt', '.block[data-kind=text] p', '#prompt', '.chat-title']"
      ".map((css) => getComputedStyle(document.querySelector(css)).direction);");
  EXPECT_EQ(*dirs, Json::array({"rtl", "rtl", "rtl", "rtl"}));
  // In the status strip the project and the chat stay in the sentence's order, not swapped as one run.
  auto order = ui.script(std::string(kWordsLeftEdge) + R"js(
    return [at('Agent'), at('متجر'), at('الاختبارات')];
  )js", Json::array({".status-strip"}));
  ASSERT_TRUE(order && (*order)[0].is_number() && (*order)[1].is_number() && (*order)[2].is_number()) << order->dump();
  EXPECT_LT((*order)[0].get<double>(), (*order)[1].get<double>()) << order->dump();
  EXPECT_LT((*order)[1].get<double>(), (*order)[2].get<double>()) << order->dump();
  j.screenshot("right-to-left");

  // Esc in the composer drops a candidate; the task runs on.
  EXPECT_EQ(*ui.script(kComposingKey, Json::array({"#prompt", "Escape"})), false);
  // Renaming the chat: Esc in its title drops a candidate and the dialog stays.
  ASSERT_TRUE(ui.click(*ui.find("#prompt")));
  ASSERT_TRUE(ui.script("document.querySelector('.chat-item button.icon').click();"));
  ASSERT_TRUE(ui.wait_for("#chat-rename"));
  EXPECT_EQ(*ui.script(kComposingKey, Json::array({"#chat-rename", "Escape"})), false);
  EXPECT_TRUE(ui.find("#chat-rename")) << page_text(ui);
  ASSERT_TRUE(ui.press({key::Escape}));
  ASSERT_TRUE(ui.wait_until("document.getElementById('chat-rename') === null"));

  // Enter in the settings' projects folder takes a candidate: nothing is saved.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Settings")));
  ASSERT_TRUE(ui.wait_for("#base-dir"));
  ASSERT_TRUE(ui.type(*ui.find("#base-dir"), "/home/用户/项目"));
  EXPECT_EQ(*ui.script(kComposingKey, Json::array({"#base-dir", "Enter"})), false);
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Files")));
  auto leave = ui.wait_for_named("button", "Leave without saving", 30s);
  ASSERT_TRUE(leave) << why(leave) << page_text(ui);
  ASSERT_TRUE(ui.click(*leave));
  EXPECT_FALSE(j.setting("projects.base_dir"));
  // The files' filter keeps the focus while the arrows move through candidates.
  ASSERT_TRUE(ui.wait_for("#file-filter"));
  ASSERT_TRUE(ui.wait_for(".tree [data-row]", 30s));
  EXPECT_EQ(*ui.script(kComposingKey, Json::array({"#file-filter", "ArrowDown"})), false);
  EXPECT_EQ(*ui.script("return document.activeElement?.id;"), "file-filter");

  // A memory in Arabic reads right to left.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Knowledge")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('[data-item].text')?.innerText.includes('Riverpod')", 30s));
  EXPECT_EQ(*ui.script("return getComputedStyle(document.querySelector('[data-item].text')).direction;"), "rtl");

  // The task ran on all the while, and a plain Esc in the composer stops it.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Chat")));
  ASSERT_TRUE(ui.click(*ui.wait_for("#prompt")));
  EXPECT_TRUE(ui.find_named("button", "Cancel")) << page_text(ui);
  EXPECT_EQ(*ui.script("return document.querySelector('.block[data-kind=stopped]') === null;"), true);
  ASSERT_TRUE(ui.press({key::Escape}));
  auto stopped = ui.wait_until("document.querySelector('.block[data-kind=stopped]') !== null", 30s);
  ASSERT_TRUE(stopped) << why(stopped) << page_text(ui);
}

// The chat on screen stays the one the program holds while many others are read back from the list
// (renamed there): renamed from the list itself, the view shows the new title, and a send from it keeps it.
TEST(WorkspaceJourneys, TheChatOnScreenIsNotCopiedWhileOthersAreRenamed) {
  Journey j("chat-on-screen");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto project = j.make_project("demo_app");
  j.invoke("import_project", {{"path", project.string()}});
  for (int i = 0; i < 10; ++i) {
    const Json block = {{"key", "u1"}, {"kind", "user"}, {"text", fmt::format("Chat {}", i)}, {"planMode", false}};
    j.invoke("chat_save", {{"id", fmt::format("c{}", i)}, {"projectPath", project.string()}, {"title", fmt::format("Chat {}", i)},
                           {"blocks", Json{{"v", 1}, {"blocks", Json::array({block})}}.dump()}});
  }
  j.provider().push(completes("Done"));
  j.start();
  auto& ui = j.ui();
  open_project(j, "demo_app");
  // The list's entries are named by their title and when they were saved.
  const auto listed = [&](const std::string& title) {
    return fmt::format("[...document.querySelectorAll('.chat-item .chat-title')].some((t) => t.innerText === {})", Json(title).dump());
  };
  ASSERT_TRUE(ui.wait_until(listed("Chat 0")));
  ASSERT_TRUE(ui.script("[...document.querySelectorAll('.chat-item a')].find((a) => a.querySelector('.chat-title').innerText === 'Chat 0').click();"));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.chat-heading')?.innerText === 'Chat 0'"));
  const auto rename = [&](const std::string& from, const std::string& to) {
    // Its pencil shows only on the current entry and under the pointer.
    ASSERT_TRUE(ui.script(fmt::format("document.querySelector('.chat-item button[aria-label={}]').click();", Json("Rename chat " + from).dump())));
    auto field = ui.wait_for("#chat-rename");
    ASSERT_TRUE(field) << why(field);
    ASSERT_TRUE(ui.script("arguments[0].select();", Json::array({WebDriverSession::ref(*field)})));
    ASSERT_TRUE(ui.type(*field, to));
    ASSERT_TRUE(ui.click(*ui.find_named("button", "Rename")));
    ASSERT_TRUE(ui.wait_until(listed(to))) << "the list shows " << to;
  };
  for (int i = 1; i < 10; ++i) rename(fmt::format("Chat {}", i), fmt::format("Other {}", i));
  rename("Chat 0", "Checkout flow");
  auto heading = ui.wait_until("document.querySelector('.chat-heading')?.innerText === 'Checkout flow'", 10s);
  EXPECT_TRUE(heading) << why(heading);
  send(ui, "Go on");
  ASSERT_TRUE(ui.wait_until("document.querySelector('.messages').innerText.includes('Done')", 30s));
  EXPECT_TRUE(eventually([&] { return j.invoke("chats_list", {{"projectPath", project.string()}}).dump().find("Checkout flow") != std::string::npos; }, 10s));
  EXPECT_EQ(j.invoke("chat_get", {{"id", "c0"}}).value("title", ""), "Checkout flow");
  j.screenshot("renamed");
}

// The Git panel of a project whose folder went away while it was shown says so, rather than offering
// to make a repository in a folder that is not there.
TEST(WorkspaceJourneys, TheGitPanelOfAFolderThatWentAwaySaysSo) {
  Journey j("git-folder-gone");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto project = j.make_project("demo_app");
  j.invoke("import_project", {{"path", project.string()}});
  j.start();
  auto& ui = j.ui();
  open_project(j, "demo_app");
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Git")));
  ASSERT_TRUE(ui.wait_for_named("button", "Initialise a repository here"));
  std::filesystem::rename(project, project.parent_path() / "demo_app_moved");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Refresh")));
  auto gone = ui.wait_until("document.querySelector('.not-repo')?.innerText.includes('is gone: it was moved or deleted')", 30s);
  EXPECT_TRUE(gone) << why(gone) << page_text(ui);
  EXPECT_FALSE(ui.find_named("button", "Initialise a repository here"));
  j.screenshot("gone");
}

}  // namespace
}  // namespace zorv::testing
