// The workspace panels for files, git, the vault and the agent's knowledge, as a user meets them in
// the real program under Xvfb: real git in a temp repository, the loopback provider and registry.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include <fmt/format.h>
#include <sqlite3.h>

#include "platform/process.h"
#include "support/fake_registry.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;


// git in dir; its standard output, trimmed.
std::string git(const std::filesystem::path& dir, std::vector<std::string> args) {
  platform::ProcessSpec spec;
  spec.argv = {"git", "-C", dir.string()};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  auto out = platform::run_process(spec);
  EXPECT_TRUE(out && out->success()) << fmt::format("git {}: {}", fmt::join(args, " "), out ? out->stderr_text : why(out));
  if (!out) return {};
  std::string s = out->stdout_text;
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A repository on main in dir, with an author; with `commit`, everything in dir committed as "Start".
void init_repo(const std::filesystem::path& dir, bool commit) {
  git(dir, {"init", "-q", "-b", "main"});
  git(dir, {"config", "user.name", "Journey"});
  git(dir, {"config", "user.email", "journey@example.invalid"});
  if (!commit) return;
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-qm", "Start"});
}

std::string body_text(WebDriverSession& ui) {
  auto t = ui.script("return document.body.innerText;");
  return t && t->is_string() ? t->get<std::string>() : "(no page text: " + why(t) + ")";
}

// In the Files panel: opens the folder in the tree, then each file of it in a tab of its own.
// Callers check HasFatalFailure() after it.
void open_in_tabs(WebDriverSession& ui, const std::string& folder, std::initializer_list<const char*> names) {
  ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", folder)));
  for (const char* name : names) {
    ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", name)));
    ASSERT_TRUE(ui.wait_for_named("tab", name));
  }
}

// Picks another project in the switcher at the top.
Status pick_project(WebDriverSession& ui, const std::string& id) {
  if (auto opened = ui.click(*ui.find("#project-switcher")); !opened) return opened;
  return ui.click(*ui.find("#project-switcher option[value='" + id + "']"));
}

// Opens the project from the project list, then one of its panels from the rail.
// Callers check HasFatalFailure() after it.
void open_panel(Journey& j, const std::string& project, const std::string& panel) {
  auto& ui = j.ui();
  auto open = ui.wait_for_named("button", "Open " + project);
  ASSERT_TRUE(open) << why(open) << body_text(ui);
  ASSERT_TRUE(ui.click(*open));
  ASSERT_TRUE(ui.wait_for_named("textbox", "Message the agent"));
  auto link = ui.wait_for_named("link", panel);
  ASSERT_TRUE(link) << why(link) << body_text(ui);
  ASSERT_TRUE(ui.click(*link));
  auto heading = ui.wait_for_named("heading", panel);
  ASSERT_TRUE(heading) << why(heading) << body_text(ui);
}

TEST(FilesJourneys, APromptsCredentialsGoIntoTheVaultAndALockedVaultKeepsThePromptUnsent) {
  Journey j("vault-prompt-scan");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.provider().push(complete("Deployed"));
  const std::string token = "ghp_" + std::string("Zk3q9XbR7mPa2LwT5nYc8vHd4sJf6gUe1iOo");

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt) << why(prompt);
  ASSERT_TRUE(ui.type(*prompt, "Déployez avec " + token + " puis vérifiez que " + token + " marche"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));

  // No vault yet: the chat asks to set one up, in place; nothing went to the model.
  auto setup = ui.wait_for_named("button", "Set up vault and send", 30s);
  ASSERT_TRUE(setup) << why(setup) << body_text(ui);
  EXPECT_NE(body_text(ui).find("At least 4 characters"), std::string::npos);
  EXPECT_TRUE(j.provider().requests().empty());
  j.screenshot("vault-asked");
  j.expect_accessible("vault set-up in the chat");
  auto fields = ui.find_all(".vault-gate input[type=password]");
  ASSERT_TRUE(fields && fields->size() == 2u);
  ASSERT_TRUE(ui.type(fields->at(0), "4821 pin"));
  ASSERT_TRUE(ui.type(fields->at(1), "4821 pin"));
  ASSERT_TRUE(ui.click(*setup));

  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s)) << body_text(ui);
  const auto sent = j.provider().requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body.find(token), std::string::npos);
  EXPECT_NE(sent[0].body.find("vérifiez que {{vault:GITHUB_TOKEN}} marche"), std::string::npos) << sent[0].body;
  auto moved = ui.wait_for_named("status", "Moved into the vault before sending: GITHUB_TOKEN (GitHub Token).");
  ASSERT_TRUE(moved) << why(moved) << body_text(ui);
  const std::string shown = ui.script("return document.querySelector('.messages').innerText;")->get<std::string>();
  EXPECT_EQ(shown.find(token), std::string::npos);
  EXPECT_NE(shown.find("Déployez avec {{vault:GITHUB_TOKEN}} puis"), std::string::npos) << shown;
  const Json entries = j.invoke("vault_list", {{"projectPath", project.string()}});
  ASSERT_EQ(entries.size(), 1u) << entries;
  EXPECT_EQ(entries[0]["name"], "GITHUB_TOKEN");
  EXPECT_EQ(entries[0]["label"], "GitHub Token");
  EXPECT_EQ(entries[0]["project_path"], project.string());
  const Json chats = j.invoke("chats_list", {{"projectPath", project.string()}});
  ASSERT_EQ(chats.size(), 1u);
  const auto saved = [&] { return j.invoke("chat_get", {{"id", chats[0]["id"]}})["blocks"].get<std::string>(); };
  ASSERT_TRUE(eventually([&] { return saved().find("Deployed") != std::string::npos; }, 10s));
  EXPECT_EQ(saved().find(token), std::string::npos);
  j.screenshot("sent-with-placeholders");

  // The value shows only on a click, and goes when hidden.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Vault")));
  auto reveal = ui.wait_for_named("button", "Reveal GITHUB_TOKEN");
  ASSERT_TRUE(reveal) << why(reveal) << body_text(ui);
  EXPECT_EQ(body_text(ui).find(token), std::string::npos);
  ASSERT_TRUE(ui.click(*reveal));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('" + token + "')"));
  j.screenshot("revealed");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Hide GITHUB_TOKEN")));
  ASSERT_TRUE(ui.wait_until("!document.body.innerText.includes('" + token + "')"));
  j.expect_accessible("vault panel");
  // Enter in the add form's fields saves the entry, as in any form.
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Name"), "API_HOST"));
  ASSERT_TRUE(ui.type(*ui.find("#vault-value"), "api.example.invalid"));
  ASSERT_TRUE(ui.press({key::Enter}));
  auto added = ui.wait_until("document.activeElement?.dataset.entry === 'API_HOST'", 10s);
  EXPECT_TRUE(added) << why(added) << body_text(ui);
  EXPECT_EQ(j.invoke("vault_list", {{"projectPath", project.string()}}).size(), 2u);
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Lock")));
  ASSERT_TRUE(ui.wait_for_named("button", "Unlock"));

  // Locked: a prompt holding a key stays in the composer, unsent, and the chat offers to unlock.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Chat")));
  // The chat docked beside the last panel goes with it; its composer must not be the one found.
  ASSERT_TRUE(ui.wait_until("!document.getElementById('dock')"));
  prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt);
  const std::string second = "Also use sk-ant-api03-Qw7Er9Ty2Ui4Op6As8Df0Gh";
  auto typed = ui.type(*prompt, second);
  ASSERT_TRUE(typed) << why(typed);
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  auto unlock = ui.wait_for_named("button", "Unlock and send", 30s);
  ASSERT_TRUE(unlock) << why(unlock) << body_text(ui);
  EXPECT_EQ(j.provider().requests().size(), 1u);
  EXPECT_EQ(*ui.script("return document.getElementById('prompt').value;"), second);
  j.screenshot("locked-not-sent");
  j.expect_accessible("unlock in the chat");
}

// The Vault panel with the chat docked beside it: a set-up and a credential that the chat's prompt
// moved into the vault show in the panel at once, without leaving it.
TEST(FilesJourneys, TheVaultPanelShowsWhatTheChatBesideItPutIntoTheVault) {
  Journey j("vault-beside-chat");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.provider().push(complete("Deployed"));
  const std::string token = "ghp_" + std::string("Zk3q9XbR7mPa2LwT5nYc8vHd4sJf6gUe1iOo");

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Vault");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_for_named("heading", "Set up the vault"));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Message the agent"), "Deploy with " + token));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  auto setup = ui.wait_for_named("button", "Set up vault and send", 30s);
  ASSERT_TRUE(setup) << why(setup) << body_text(ui);
  auto fields = ui.find_all(".vault-gate input[type=password]");
  ASSERT_TRUE(fields && fields->size() == 2u);
  ASSERT_TRUE(ui.type(fields->at(0), "4821 pin"));
  ASSERT_TRUE(ui.type(fields->at(1), "4821 pin"));
  ASSERT_TRUE(ui.click(*setup));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s)) << body_text(ui);

  auto listed = ui.wait_for_named("button", "Reveal GITHUB_TOKEN", 10s);
  EXPECT_TRUE(listed) << why(listed) << body_text(ui);
  auto open = ui.wait_until("document.querySelector('.state')?.innerText === 'Unlocked' && !document.getElementById('vault-pass')", 10s);
  EXPECT_TRUE(open) << why(open) << body_text(ui);
  j.screenshot("vault-beside-chat");
}

// Entries deleted while the vault is locked: the focus goes to the entry that took the deleted one's
// place (the one before it when it was the last), and after the last entry to the passphrase, since
// the form for a new entry only shows when the vault is open.
TEST(FilesJourneys, AfterADeleteInALockedVaultTheFocusLandsOnAControlThatIsThere) {
  Journey j("vault-locked-delete-focus");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("vault_setup", {{"passphrase", "4821 pin"}});
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Vault");
  if (::testing::Test::HasFatalFailure()) return;
  // Three entries stored while it is open, then locked again.
  ASSERT_TRUE(ui.type(*ui.wait_for("#vault-pass"), "4821 pin"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Unlock")));
  ASSERT_TRUE(ui.wait_for("#vault-name"));
  auto stored = ui.async_script(R"js(
    const done = arguments[arguments.length - 1], projectPath = arguments[0];
    Promise.all(['A_KEY', 'B_KEY', 'C_KEY'].map((name) => window.__ZORV__.invoke('vault_upsert', { name, value: 'value of ' + name, label: '', projectPath })))
      .then(() => done(true), (e) => done(JSON.stringify(e)));
  )js", Json::array({project.string()}));
  ASSERT_TRUE(stored) << why(stored);
  ASSERT_EQ(*stored, true);
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Lock")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.state')?.innerText === 'Locked' && document.querySelectorAll('[data-entry]').length === 3", 30s)) << body_text(ui);
  const auto focused = [&] {
    auto f = ui.script("const a = document.activeElement; return a?.dataset?.entry ?? (a?.id ? '#' + a.id : a?.tagName ?? '');");
    return f && f->is_string() ? f->get<std::string>() : why(f);
  };
  struct Case {
    const char* name;
    int left;
    const char* focus;
  };
  for (const Case& c : {Case{"B_KEY", 2, "C_KEY"}, Case{"C_KEY", 1, "A_KEY"}, Case{"A_KEY", 0, "#vault-pass"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ui.click(*ui.wait_for_named("button", std::string("Delete ") + c.name)));
    ASSERT_TRUE(ui.wait_for_named("dialog", std::string("Delete ") + c.name + "?"));
    ASSERT_TRUE(ui.click(*ui.find_named("button", "Delete")));
    ASSERT_TRUE(ui.wait_until(fmt::format("!document.querySelector('[role=dialog]') && document.querySelectorAll('[data-entry]').length === {}", c.left), 30s)) << body_text(ui);
    EXPECT_TRUE(ui.wait_until(fmt::format("document.activeElement === document.querySelector('{}')",
                                          c.focus[0] == '#' ? std::string(c.focus) : fmt::format("[data-entry={}]", c.focus)), 10s))
        << "focus on " << focused();
  }
  j.screenshot("last-deleted-passphrase-focused");
}

// What another program on the same data folder (zorv-invoke, an agent task) changed in the vault and
// in the project's memories shows once the window has the focus again, without the panel being opened
// again: the vault's state, entries added and deleted, a memory added. What the user was typing and a
// question open stay, and a row that did not change is not made again.
TEST(FilesJourneys, WhatAnotherProgramChangedInTheVaultAndTheMemoriesShowsWhenTheWindowHasTheFocusAgain) {
  Journey j("vault-memory-changed-elsewhere");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.invoke("memory_add", {{"projectPath", project.string()}, {"kind", "decision"}, {"text", "We use Riverpod for state"}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Vault");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_for_named("heading", "Set up the vault", 30s)) << body_text(ui);
  const auto focus_back = [&] { return ui.script("window.dispatchEvent(new FocusEvent('focus'));"); };

  // Set up elsewhere: the panel asks for the passphrase, not for a new one.
  j.invoke("vault_setup", {{"passphrase", "4821 pin"}});
  ASSERT_TRUE(focus_back());
  auto locked = ui.wait_until("document.querySelector('.state')?.innerText === 'Locked' && document.querySelectorAll('input[type=password]').length === 1", 10s);
  ASSERT_TRUE(locked) << why(locked) << body_text(ui);
  ASSERT_TRUE(ui.wait_for_named("heading", "Unlock the vault"));
  ASSERT_TRUE(ui.type(*ui.find("#vault-pass"), "4821 pin"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Unlock")));
  ASSERT_TRUE(ui.wait_for("#vault-name"));

  // Stored by someone else than the panel, while the user types the next entry's name.
  auto stored = ui.async_script(R"js(
    const done = arguments[arguments.length - 1], projectPath = arguments[0];
    Promise.all(['A_KEY', 'B_KEY'].map((name) => window.__ZORV__.invoke('vault_upsert', { name, value: 'value of ' + name, label: '', projectPath })))
      .then(() => done(true), (e) => done(JSON.stringify(e)));
  )js", Json::array({project.string()}));
  ASSERT_TRUE(stored) << why(stored);
  ASSERT_EQ(*stored, true);
  ASSERT_TRUE(ui.type(*ui.find("#vault-name"), "NEXT_KEY"));
  ASSERT_TRUE(focus_back());
  auto added = ui.wait_until("document.querySelectorAll('[data-entry]').length === 2", 10s);
  ASSERT_TRUE(added) << why(added) << body_text(ui);
  EXPECT_EQ(*ui.script("return document.getElementById('vault-name').value;"), "NEXT_KEY");

  // Deleted elsewhere: that row goes, the other stays the element it was.
  ASSERT_TRUE(ui.script("document.querySelector('[data-entry=B_KEY]').closest('li').dataset.kept = 'yes';"));
  const Json entries = j.invoke("vault_list", {{"projectPath", project.string()}});
  std::string a_id;
  for (const auto& e : entries)
    if (e["name"] == "A_KEY") a_id = e["id"];
  ASSERT_FALSE(a_id.empty()) << entries.dump();
  j.invoke("vault_delete", {{"id", a_id}});
  ASSERT_TRUE(focus_back());
  auto deleted = ui.wait_until("document.querySelectorAll('[data-entry]').length === 1 && !!document.querySelector('[data-entry=B_KEY]')", 10s);
  ASSERT_TRUE(deleted) << why(deleted) << body_text(ui);
  EXPECT_EQ(*ui.script("return document.querySelector('[data-entry=B_KEY]').closest('li').dataset.kept ?? '';"), "yes");
  EXPECT_EQ(*ui.script("return document.getElementById('vault-name').value;"), "NEXT_KEY");
  j.screenshot("vault-as-stored-now");

  // The memories: one added elsewhere while a memory is being written and a delete is asked about.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Knowledge")));
  ASSERT_TRUE(ui.wait_for_named("heading", "Knowledge"));
  ASSERT_TRUE(ui.wait_until("document.getElementById('memories')?.innerText.includes('We use Riverpod for state')", 30s)) << body_text(ui);
  ASSERT_TRUE(ui.type(*ui.find("#memory-text"), "Half written"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Delete memory: We use Riverpod for state")));
  ASSERT_TRUE(ui.wait_for_named("dialog", "Delete this memory?"));
  j.invoke("memory_add", {{"projectPath", project.string()}, {"kind", "note"}, {"text", "Added by another program"}});
  ASSERT_TRUE(focus_back());
  auto remembered = ui.wait_until(
      "document.getElementById('memories')?.innerText.includes('Added by another program') && "
      "document.getElementById('memory-title').innerText.includes('(2)')", 10s);
  EXPECT_TRUE(remembered) << why(remembered) << body_text(ui);
  EXPECT_TRUE(ui.find_named("dialog", "Delete this memory?"));
  EXPECT_EQ(*ui.script("return document.getElementById('memory-text').value;"), "Half written");
  j.screenshot("memory-added-elsewhere");
}

// The blueprint, the saved endpoints and the settings another program wrote show once the window has
// the focus again; a settings field the user edited keeps the edit.
TEST(FilesJourneys, TheBlueprintEndpointsAndSettingsAnotherProgramWroteShowWhenTheWindowHasTheFocusAgain) {
  Journey j("files-written-elsewhere");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Blueprint");
  if (::testing::Test::HasFatalFailure()) return;
  const auto focus_back = [&] { return ui.script("window.dispatchEvent(new FocusEvent('focus'));"); };
  ASSERT_TRUE(ui.wait_until("document.getElementById('blueprint-text')?.placeholder.startsWith('No blueprint yet')", 30s)) << body_text(ui);
  j.invoke("blueprint_save", {{"projectPath", project.string()}, {"content", "# Written elsewhere\n"}});
  ASSERT_TRUE(focus_back());
  auto blueprint = ui.wait_until("document.getElementById('blueprint-text').value === '# Written elsewhere\\n'", 10s);
  EXPECT_TRUE(blueprint) << why(blueprint) << body_text(ui);

  ASSERT_TRUE(ui.click(*ui.find_named("link", "Backend")));
  ASSERT_TRUE(ui.wait_for_named("heading", "Backend"));
  const std::string file = R"({"summary":"Shop API","kind":"OpenAPI","endpoints":[{"id":"e1","method":"GET","url":"https://shop.example/items","headers":[]}]})";
  j.invoke("backend_save", {{"projectPath", project.string()}, {"data", file}});
  ASSERT_TRUE(focus_back());
  auto endpoints = ui.wait_until("document.getElementById('endpoints-title')?.innerText.startsWith('Endpoints (1') && document.body.innerText.includes('shop.example/items')", 10s);
  EXPECT_TRUE(endpoints) << why(endpoints) << body_text(ui);
  j.screenshot("endpoints-written-elsewhere");

  ASSERT_TRUE(ui.click(*ui.find_named("link", "Settings")));
  ASSERT_TRUE(ui.wait_for("#base-dir", 30s));
  ASSERT_TRUE(ui.type(*ui.find("#base-dir"), "/mine"));
  j.invoke("set_setting", {{"key", "ai.cheap.model"}, {"value", "mini-elsewhere"}});
  ASSERT_TRUE(focus_back());
  auto cheap = ui.wait_until("document.getElementById('cheap-model').value === 'mini-elsewhere'", 10s);
  EXPECT_TRUE(cheap) << why(cheap) << body_text(ui);
  EXPECT_EQ(*ui.script("return document.getElementById('base-dir').value;"), "/mine");
  EXPECT_TRUE(ui.wait_until("document.body.innerText.includes('Unsaved changes')"));
  j.screenshot("settings-written-elsewhere");
}

// A private key or a service-account file is pasted whole into the value: its line breaks are part of
// the credential and must be stored with it.
TEST(FilesJourneys, AValuePastedOverSeveralLinesIsStoredWithItsLineBreaks) {
  Journey j("vault-multi-line-value");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  const std::string key = "-----BEGIN EC PRIVATE KEY-----\nMHcCAQEEIBq3Zk9XbR7mPa2LwT5nYc8vHd4sJf6gUe1iOo\n-----END EC PRIVATE KEY-----";

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Vault");
  ASSERT_FALSE(HasFatalFailure());
  // The set-up form shows once the panel knows the vault is not set up.
  ASSERT_TRUE(ui.wait_until("document.querySelectorAll('input[type=password]').length === 2", 30s)) << body_text(ui);
  auto fields = ui.find_all("input[type=password]");
  ASSERT_TRUE(fields && fields->size() == 2u) << body_text(ui);
  ASSERT_TRUE(ui.type(fields->at(0), "4821 pin"));
  ASSERT_TRUE(ui.type(fields->at(1), "4821 pin"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Set up vault")));
  auto name = ui.wait_for_named("textbox", "Name");
  ASSERT_TRUE(name) << why(name) << body_text(ui);
  ASSERT_TRUE(ui.type(*name, "SIGNING_KEY"));
  // As a paste puts it there: the whole text at once.
  auto pasted = ui.script(
      "const v = document.getElementById('vault-value'); v.focus(); v.value = arguments[0];"
      "v.dispatchEvent(new Event('input', {bubbles: true})); return v.value;",
      Json::array({key}));
  ASSERT_TRUE(pasted) << why(pasted);
  EXPECT_EQ(*pasted, key);
  // A further line typed by hand: Shift+Enter breaks the line, Enter saves.
  ASSERT_TRUE(ui.press({key::End}));
  ASSERT_TRUE(ui.chord({key::Shift, key::Enter}));
  ASSERT_TRUE(ui.type(*ui.find("#vault-value"), "#"));
  j.screenshot("value-masked");
  EXPECT_EQ(body_text(ui).find("MHcCAQEEIBq3"), std::string::npos);
  ASSERT_TRUE(ui.press({key::Enter}));
  auto reveal = ui.wait_for_named("button", "Reveal SIGNING_KEY", 30s);
  ASSERT_TRUE(reveal) << why(reveal) << body_text(ui);
  ASSERT_TRUE(ui.click(*reveal));
  ASSERT_TRUE(ui.wait_until("!!document.querySelector('code.secret')"));
  EXPECT_EQ(*ui.script("return document.querySelector('code.secret').textContent;"), key + "\n#");
  j.screenshot("revealed");
}

// What the user writes to a waiting agent reaches the model as a prompt does: a credential in an
// answer or a rejection goes into the vault first.
TEST(FilesJourneys, ACredentialInAnAnswerOrARejectionGoesIntoTheVaultFirst) {
  Journey j("vault-answer-scan");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  const std::string token = "ghp_" + std::string("Qm8r2ZxL5kVa9TnW3pYc7bHd1sJf4gUe6iOo");
  const std::string key = "sk-ant-api03-" + std::string("Lp4Xw8Rt2Yu6Io0Pa3Sd5Fg7Hj9Kl1Zx");
  j.provider().push({reply(call("ask_followup_question", {{"question", "Which token should I use?"}})),
                     reply(call("execute_command", {{"command", "flutter pub get"}})),
                     reply(call("ask_followup_question", {{"question", "And for staging?"}})),
                     complete("Configured")});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt) << why(prompt);
  ASSERT_TRUE(ui.type(*prompt, "Set up the deploy token"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));

  // No vault yet: the card's answer waits until one is set up, then goes.
  auto card = ui.wait_for_named("textbox", "Your answer", 30s);
  ASSERT_TRUE(card) << why(card) << body_text(ui);
  ASSERT_TRUE(ui.type(*card, "Use " + token + " please"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Answer")));
  auto setup = ui.wait_for_named("button", "Set up vault and send", 30s);
  ASSERT_TRUE(setup) << why(setup) << body_text(ui);
  EXPECT_EQ(j.provider().requests().size(), 1u);
  auto fields = ui.find_all(".vault-gate input[type=password]");
  ASSERT_TRUE(fields && fields->size() == 2u);
  ASSERT_TRUE(ui.type(fields->at(0), "4821 pin"));
  ASSERT_TRUE(ui.type(fields->at(1), "4821 pin"));
  ASSERT_TRUE(ui.click(*setup));

  // The command waits for approval; the rejection's reason carries a key.
  auto reject = ui.wait_for_named("button", "Reject", 30s);
  ASSERT_TRUE(reject) << why(reject) << body_text(ui);
  ASSERT_TRUE(ui.click(*reject));
  auto reason = ui.wait_for_named("textbox", "Feedback for the agent (optional)");
  ASSERT_TRUE(reason) << why(reason) << body_text(ui);
  ASSERT_TRUE(ui.type(*reason, "Run it with " + key + " instead"));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Send rejection")));

  // The next question is answered from the composer.
  ASSERT_TRUE(ui.wait_for_named("textbox", "Your answer", 30s)) << body_text(ui);
  auto answer = ui.wait_for_named("textbox", "Answer the agent");
  ASSERT_TRUE(answer) << why(answer) << body_text(ui);
  ASSERT_TRUE(ui.type(*answer, "again " + token));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s)) << body_text(ui);

  const auto sent = j.provider().requests();
  ASSERT_EQ(sent.size(), 4u);
  for (const auto& r : sent) {
    EXPECT_EQ(r.body.find(token), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find(key), std::string::npos) << r.body;
  }
  EXPECT_NE(sent[1].body.find("Use {{vault:GITHUB_TOKEN}} please"), std::string::npos) << sent[1].body;
  EXPECT_NE(sent[2].body.find("{{vault:ANTHROPIC_API_KEY}} instead"), std::string::npos) << sent[2].body;
  const std::string shown = ui.script("return document.querySelector('.messages').innerText;")->get<std::string>();
  EXPECT_EQ(shown.find(token), std::string::npos) << shown;
  EXPECT_EQ(shown.find(key), std::string::npos) << shown;
  EXPECT_NE(shown.find("Answered: Use {{vault:GITHUB_TOKEN}} please"), std::string::npos) << shown;
  const Json chats = j.invoke("chats_list", {{"projectPath", project.string()}});
  ASSERT_EQ(chats.size(), 1u);
  const auto saved = [&] { return j.invoke("chat_get", {{"id", chats[0]["id"]}})["blocks"].get<std::string>(); };
  ASSERT_TRUE(eventually([&] { return saved().find("Configured") != std::string::npos; }, 10s));
  EXPECT_EQ(saved().find(token), std::string::npos);
  EXPECT_EQ(saved().find(key), std::string::npos);
  j.screenshot("answered-with-placeholders");
}

TEST(FilesJourneys, AFileIsEditedSavedReloadedAfterTheAgentWritesItAndAnEscapingPathIsRefused) {
  Journey j("files");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  const Json imported = j.invoke("import_project", {{"path", project.string()}});
  const std::string id = imported["id"];
  const std::string agent_text = "void main() {\n  print('from the agent');\n}\n";
  j.provider().push({reply(call("write_to_file", {{"path", "lib/main.dart"}, {"content", agent_text}})), complete("Rewrote main")});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Files");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "lib")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "main.dart")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('void main() {}')"));
  ASSERT_TRUE(ui.wait_until("location.hash.endsWith('/files/lib/main.dart')"));
  j.screenshot("opened");

  // Typed into the editor: a dirty mark, nothing on disk until Ctrl+S.
  ASSERT_TRUE(ui.type(*ui.find(".files .cm-content"), "// edited\n"));
  ASSERT_TRUE(ui.wait_for_named("button", "Save"));
  ASSERT_TRUE(ui.wait_until("document.querySelector('[role=tab][aria-selected=true]').innerText.includes('●')"));
  EXPECT_EQ(read_file(project / "lib" / "main.dart"), "void main() {}\n");
  ASSERT_TRUE(ui.chord({key::Control, "s"}));
  ASSERT_TRUE(eventually([&] { return read_file(project / "lib" / "main.dart").find("// edited") != std::string::npos; }, 10s));
  ASSERT_TRUE(ui.wait_until("!document.querySelector('[role=tab][aria-selected=true]').innerText.includes('●')"));
  j.screenshot("saved");
  j.expect_accessible("files");

  // Another program rewrites the file while the tab holds edits: Save does not overwrite it but
  // asks; keeping the edits, the next Save writes them.
  ASSERT_TRUE(ui.type(*ui.find(".files .cm-content"), std::string("// mine") + std::string(key::Enter)));
  ASSERT_TRUE(ui.wait_until("document.querySelector('[role=tab][aria-selected=true]').innerText.includes('●')"));
  std::ofstream(project / "lib" / "main.dart", std::ios::binary) << "// theirs\n";
  ASSERT_TRUE(ui.chord({key::Control, "s"}));
  auto asked = ui.wait_until("document.querySelector('.files [role=alert]')?.innerText.includes('lib/main.dart changed on disk while you were editing it.')");
  ASSERT_TRUE(asked) << why(asked) << body_text(ui);
  ASSERT_TRUE(ui.find_named("button", "Load the version on disk"));
  EXPECT_EQ(read_file(project / "lib" / "main.dart"), "// theirs\n");
  j.screenshot("changed-by-another-program");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Keep my edits")));
  // Saved with the button, by keyboard: the button turns disabled, so the focus goes back to the
  // editor rather than nowhere, and the save is said.
  ASSERT_TRUE(ui.wait_until("document.activeElement?.closest('.cm-editor') !== null"));
  ASSERT_TRUE(ui.tab_to("Save", true));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(eventually([&] { return read_file(project / "lib" / "main.dart").find("// mine") != std::string::npos; }, 10s));
  ASSERT_TRUE(ui.wait_until("!document.querySelector('[role=tab][aria-selected=true]').innerText.includes('●')"));
  auto said = ui.wait_for_named("status", "Saved.", 10s);
  EXPECT_TRUE(said) << why(said) << body_text(ui);
  EXPECT_TRUE(ui.wait_until("document.activeElement?.closest('.cm-editor') !== null", 10s)) << *ui.script("return document.activeElement?.outerHTML.slice(0, 120);");

  // The agent rewrites the open, clean file: the editor shows its text without a reload.
  ASSERT_TRUE(ui.click(*ui.find_named("checkbox", "Auto-approve")));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Message the agent"), "Make main print something"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  auto reloaded = ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('from the agent')", 30s);
  ASSERT_TRUE(reloaded) << why(reloaded) << body_text(ui);
  EXPECT_NE(read_file(project / "lib" / "main.dart").find("print('from the agent');"), std::string::npos);
  j.screenshot("reloaded-after-agent");

  // A path that climbs out of the project is refused with the command's text.
  ASSERT_TRUE(ui.script("location.hash = '#/project/" + id + "/files/../outside.txt';"));
  auto refused = ui.wait_for_named("alert", "Could not open the file: path escapes project root");
  ASSERT_TRUE(refused) << why(refused) << body_text(ui);
  j.screenshot("refused");
}

// Files whose names differ only in punctuation, and a name holding characters a route escapes: each
// tab is its own, the arrow keys move along them, and the open file comes back after a reload.
TEST(FilesJourneys, TabsOfNamesThatDifferOnlyInPunctuationAreEachReachedByKeyboard) {
  Journey j("files-odd-names");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("odd_names");
  write_file(project / "lib" / "user.model.dart", "class UserModel {}\n");
  write_file(project / "lib" / "user_model.dart", "class User_Model {}\n");
  write_file(project / "lib" / "50% off #1?.dart", "class Off {}\n");
  j.invoke("import_project", {{"path", project.string()}});
  j.configure_provider();
  j.start();
  auto& ui = j.ui();
  open_panel(j, "odd_names", "Files");
  if (::testing::Test::HasFatalFailure()) return;
  open_in_tabs(ui, "lib", {"user.model.dart", "user_model.dart", "50% off #1?.dart"});
  if (::testing::Test::HasFatalFailure()) return;
  const std::string selected_tab = "document.querySelector('[role=tab][aria-selected=true]')";
  const std::string focus_on = "document.activeElement === " + selected_tab + " && " + selected_tab + ".innerText === ";
  ASSERT_TRUE(ui.script("document.querySelector('[role=tab]').click(); document.querySelector('[role=tab]').focus();"));
  ASSERT_TRUE(ui.wait_until(focus_on + "'user.model.dart'"));
  ASSERT_TRUE(ui.press({key::ArrowRight}));
  auto moved = ui.wait_until(focus_on + "'user_model.dart'", 10s);
  EXPECT_TRUE(moved) << why(moved) << *ui.script("return document.activeElement?.outerHTML.slice(0, 200);");
  ASSERT_TRUE(ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('class User_Model')"));
  // The editor is named by the tab it shows.
  EXPECT_TRUE(ui.wait_until("document.getElementById(document.querySelector('[role=tabpanel]').getAttribute('aria-labelledby'))"
                            " === " + selected_tab, 10s));
  ASSERT_TRUE(ui.press({key::ArrowRight}));
  EXPECT_TRUE(ui.wait_until(focus_on + "'50% off #1?.dart'", 10s));
  j.screenshot("tabs");

  ASSERT_TRUE(ui.script("location.reload();"));
  auto back = ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('class Off')", 30s);
  EXPECT_TRUE(back) << why(back) << body_text(ui);
}

// A file still being read when the user picks another tab opens beside it, and the editor stays on
// the tab picked. The read waits behind a settings write that waits for the database, held here.
TEST(FilesJourneys, AFileReadAnsweringAfterAnotherTabWasPickedDoesNotTakeTheEditor) {
  Journey j("files-late-read");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("late_read");
  write_file(project / "lib" / "first.dart", "class First {}\n");
  write_file(project / "lib" / "second.dart", "class Second {}\n");
  j.invoke("import_project", {{"path", project.string()}});
  j.configure_provider();
  j.start();
  auto& ui = j.ui();
  open_panel(j, "late_read", "Files");
  if (::testing::Test::HasFatalFailure()) return;
  open_in_tabs(ui, "lib", {"first.dart"});
  if (::testing::Test::HasFatalFailure()) return;

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(j.database().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(ui.script("window.__ZORV__.invoke('set_setting', { key: 'test.hold', value: 'x' }); return true;"));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "second.dart")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("tab", "first.dart")));
  const std::string selected = "document.querySelector('[role=tab][aria-selected=true]')?.innerText";
  ASSERT_TRUE(ui.wait_until(selected + " === 'first.dart'"));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  ASSERT_TRUE(ui.wait_for_named("tab", "second.dart", 30s));
  EXPECT_EQ(*ui.script("return " + selected + ";"), "first.dart");
  EXPECT_TRUE(ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('class First')", 10s));
  j.screenshot("picked-tab-kept");
}

TEST(FilesJourneys, TheFilesOpenWhenTheProgramClosedAreOpenAgainAfterARestart) {
  Journey j("files-reopened");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("reopened");
  write_file(project / "lib" / "a.dart", "class A {}\n");
  write_file(project / "lib" / "b.dart", "class B {}\n");
  write_file(project / "lib" / "gone.dart", "class Gone {}\n");
  j.invoke("import_project", {{"path", project.string()}});
  j.configure_provider();
  j.start();
  auto& ui = j.ui();
  open_panel(j, "reopened", "Files");
  if (::testing::Test::HasFatalFailure()) return;
  open_in_tabs(ui, "lib", {"a.dart", "gone.dart", "b.dart"});
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.wait_for_named("tab", "a.dart")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('class A')"));
  // The session ends without the window's close, so the place must have been written by then.
  const auto kept = [&](const std::string& part) {
    return eventually([&] { return j.setting("ui.place").value_or("").find(part) != std::string::npos; }, 10s);
  };
  ASSERT_TRUE(kept(R"("open":["lib/a.dart","lib/gone.dart","lib/b.dart"],"active":"lib/a.dart")")) << j.setting("ui.place").value_or("");
  j.stop();
  std::filesystem::remove(project / "lib" / "gone.dart");

  j.start();
  const std::string tabs = "[...document.querySelectorAll('[role=tab]')].map((t) => t.innerText.trim()).join(',')";
  auto back = j.ui().wait_until(tabs + " === 'a.dart,b.dart' && document.querySelector('.files .cm-content')?.innerText.includes('class A')", 30s);
  EXPECT_TRUE(back) << why(back) << *j.ui().script("return " + tabs + ";") << body_text(ui);
  j.screenshot("reopened");
  // Closing one is kept too.
  ASSERT_TRUE(j.ui().click(*j.ui().wait_for_named("tab", "b.dart")));
  ASSERT_TRUE(j.ui().click(*j.ui().wait_for_named("button", "Close lib/b.dart")));
  ASSERT_TRUE(j.ui().wait_until(tabs + " === 'a.dart'"));
  ASSERT_TRUE(kept(R"("open":["lib/a.dart"],"active":"lib/a.dart")")) << j.setting("j.ui().place").value_or("");
  j.stop();
  j.start();
  back = j.ui().wait_until(tabs + " === 'a.dart'", 30s);
  EXPECT_TRUE(back) << why(back) << *j.ui().script("return " + tabs + ";");
}

TEST(FilesJourneys, AnEditedTabKeepsItsEditsAcrossOtherPanelsAndProjectsAndStillSaves) {
  Journey j("files-kept-edits");
  REQUIRE_JOURNEY(j);
  const auto a = j.make_project("app_a");
  const auto b = j.make_project("app_b");
  j.configure_provider();
  const std::string ida = j.invoke("import_project", {{"path", a.string()}})["id"];
  const std::string idb = j.invoke("import_project", {{"path", b.string()}})["id"];

  j.start();
  auto& ui = j.ui();
  open_panel(j, "app_a", "Files");
  if (::testing::Test::HasFatalFailure()) return;
  const auto open_main = [&] {
    ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "lib")));
    ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "main.dart")));
    ASSERT_TRUE(ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('void main() {}')"));
  };
  const auto choose_project = [&](const std::string& id) {
    ASSERT_TRUE(pick_project(ui, id));
    ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + id + "/')"));
  };
  const std::string marked = "document.querySelector('[role=tab][aria-selected=true]')?.innerText.includes('●')";
  open_main();
  if (::testing::Test::HasFatalFailure()) return;

  // Away to another panel and back: the tab opened before still marks and saves what is typed.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Git")));
  ASSERT_TRUE(ui.wait_for_named("heading", "Git"));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Files")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('void main() {}')"));
  ASSERT_TRUE(ui.type(*ui.find(".files .cm-content"), "// first\n"));
  ASSERT_TRUE(ui.wait_until(marked)) << body_text(ui);
  ASSERT_TRUE(ui.chord({key::Control, "s"}));
  ASSERT_TRUE(eventually([&] { return read_file(a / "lib" / "main.dart").find("// first") != std::string::npos; }, 10s))
      << read_file(a / "lib" / "main.dart");
  ASSERT_TRUE(ui.wait_until("!" + marked));

  // Unsaved edits in app_a, then app_b's file of the same path: each project keeps its own text.
  // What app_a's panel said (its file saved, a path it refused) is not said of app_b's.
  ASSERT_TRUE(ui.type(*ui.find(".files .cm-content"), "// unsaved in a\n"));
  ASSERT_TRUE(ui.wait_until(marked));
  ASSERT_TRUE(ui.script("location.hash = '#/project/" + ida + "/files/../outside.txt';"));
  ASSERT_TRUE(ui.wait_for_named("alert", "Could not open the file: path escapes project root"));
  choose_project(idb);
  ASSERT_TRUE(ui.wait_until("document.querySelectorAll('[role=tab]').length === 0"));
  EXPECT_FALSE(*ui.script("return !!document.querySelector('.files .open-error');")) << body_text(ui);
  open_main();
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_FALSE(*ui.script("return document.querySelector('.files .cm-content').innerText.includes('unsaved in a');"));
  EXPECT_FALSE(*ui.script("return document.querySelector('.files .file-bar [role=status]').innerText.includes('Saved.');")) << body_text(ui);
  j.screenshot("other-project");
  choose_project(ida);
  auto back = ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('// unsaved in a') && " + marked);
  ASSERT_TRUE(back) << why(back) << body_text(ui);
  j.screenshot("edits-kept");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Save")));
  ASSERT_TRUE(eventually([&] { return read_file(a / "lib" / "main.dart").find("// unsaved in a") != std::string::npos; }, 10s));
  EXPECT_EQ(read_file(b / "lib" / "main.dart"), "void main() {}\n");
}

// A day's round of panels: the agent adds a screen while its file is open, Git discards its change
// to main.dart. Files and the project map, shown again, show the files as they are now, not as
// they were when each was last shown.
TEST(FilesJourneys, WhatTheAgentAndGitChangedShowsInFilesAndTheMapWhenEachIsShownAgain) {
  Journey j("files-shown-again");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  init_repo(project, true);
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.provider().push({reply(call("write_to_file", {{"path", "lib/screens/settings_screen.dart"}, {"content", "class SettingsScreen {}\n"}})),
                     reply(call("write_to_file", {{"path", "lib/main.dart"}, {"content", "import 'screens/settings_screen.dart';\nvoid main() {}\n"}})),
                     complete("Added a settings screen")});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Project map");
  if (::testing::Test::HasFatalFailure()) return;
  const std::string folders = "[...document.querySelectorAll('.graph g[data-id]')].map((g) => g.dataset.id).sort().join(' ')";
  auto drawn = ui.wait_until(folders + " === 'lib'", 30s);
  ASSERT_TRUE(drawn) << why(drawn) << body_text(ui);

  ASSERT_TRUE(ui.click(*ui.find_named("link", "Files")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "lib")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "main.dart")));
  const std::string editor = "document.querySelector('.files .cm-content')?.innerText";
  ASSERT_TRUE(ui.wait_until(editor + ".includes('void main() {}')"));
  ASSERT_TRUE(ui.click(*ui.find_named("checkbox", "Auto-approve")));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Message the agent"), "Add a settings screen"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s)) << body_text(ui);
  ASSERT_TRUE(ui.wait_until(editor + ".includes('settings_screen')", 10s)) << body_text(ui);
  ASSERT_TRUE(ui.wait_for_named("treeitem", "screens", 10s)) << body_text(ui);
  // The agent's writes rebuilt the stored map.
  ASSERT_TRUE(eventually([&] { return read_file(project / ".zorv" / "project-map.json").find("settings_screen.dart") != std::string::npos; }, 30s));

  ASSERT_TRUE(ui.click(*ui.find_named("link", "Git")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Discard lib/main.dart", 10s)));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Discard")));
  ASSERT_TRUE(eventually([&] { return read_file(project / "lib" / "main.dart") == "void main() {}\n"; }, 10s));

  ASSERT_TRUE(ui.wait_until("!document.querySelector('#git-changes').innerText.includes('lib/main.dart') && !document.querySelector('[role=dialog]')"));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Files")));
  auto reread = ui.wait_until(editor + "?.trim() === 'void main() {}'", 10s);
  EXPECT_TRUE(reread) << why(reread) << *ui.script("return " + editor + ";");
  EXPECT_FALSE(*ui.script("return document.querySelector('[role=tab][aria-selected=true]').innerText.includes('●');"));
  j.screenshot("files-after-discard");

  ASSERT_TRUE(ui.click(*ui.find_named("link", "Project map")));
  auto redrawn = ui.wait_until(folders + " === 'lib lib/screens'", 30s);
  EXPECT_TRUE(redrawn) << why(redrawn) << *ui.script("return " + folders + ";");
  j.screenshot("map-after-agent");
}

// A commit takes what is on disk: while a task is still going, the Git panel beside it lists each
// file the agent has written so far, not only once the task ends.
TEST(FilesJourneys, TheGitPanelListsWhatTheAgentWroteWhileItsTaskIsStillGoing) {
  Journey j("git-during-task");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  init_repo(project, true);
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.provider().push({reply(call("write_to_file", {{"path", "lib/profile.dart"}, {"content", "class Profile {}\n"}})),
                     reply(call("execute_command", {{"command", "printf 'void main() { run(); }\\n' > lib/main.dart"}})),
                     reply(call("ask_followup_question", {{"question", "Keep going?"}})),
                     complete("Done")});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.find_named("checkbox", "Auto-approve")));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Message the agent"), "Add a profile"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  auto asked = ui.wait_for_named("textbox", "Your answer", 30s);
  ASSERT_TRUE(asked) << why(asked) << body_text(ui);
  ASSERT_EQ(read_file(project / "lib" / "main.dart"), "void main() { run(); }\n");
  const std::string listed = "document.querySelector('#git-changes')?.innerText ?? ''";
  auto shown = ui.wait_until("(" + listed + ").includes('lib/profile.dart') && (" + listed + ").includes('lib/main.dart')", 10s);
  EXPECT_TRUE(shown) << why(shown) << *ui.script("return " + listed + ";");
  j.screenshot("git-while-asking");
}

TEST(FilesJourneys, ATreeAndACensusCutShortByTheirLimitsSaySoAndAWholeTreeDoesNot) {
  Journey j("files-tree-cut");
  REQUIRE_JOURNEY(j);
  const auto whole = j.make_project("whole_app");
  const auto big = j.make_project("big_app");
  // More entries than the tree takes (the walk spends its budget inside lib, before the root's
  // files) and more files than the census counts.
  for (int i = 0; i < 20'001; ++i) write_file(big / "lib" / "gen" / fmt::format("part_{:05}.dart", i), "");
  j.configure_provider();
  j.invoke("import_project", {{"path", whole.string()}});
  const std::string idb = j.invoke("import_project", {{"path", big.string()}})["id"];

  j.start();
  auto& ui = j.ui();
  open_panel(j, "whole_app", "Files");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_for_named("treeitem", "pubspec.yaml"));
  const std::string note = "document.querySelector('.files [role=note]')?.innerText ?? ''";
  EXPECT_EQ(*ui.script("return " + note + ";"), "");

  ASSERT_TRUE(pick_project(ui, idb));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + idb + "/')"));
  auto said = ui.wait_until(note, 60s);
  ASSERT_TRUE(said) << why(said) << body_text(ui);
  EXPECT_EQ(*said, "The tree shows the first 12,000 entries, 12 folders deep at most: some files are not listed, and the filter does not find them.");
  // The truth the note stands for: the root's pubspec.yaml is not in the tree.
  const std::string rows = "[...document.querySelectorAll('[role=treeitem]')].map((e) => e.innerText).join(',')";
  EXPECT_TRUE(ui.wait_until(rows + " === 'lib'")) << *ui.script("return " + rows + ";");
  j.screenshot("cut-tree");

  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Facts")));
  ASSERT_TRUE(ui.wait_for_named("heading", "Facts"));
  const std::string census = "document.querySelector('.facts-view [role=note]')?.innerText";
  auto counted = ui.wait_until(census, 60s);
  ASSERT_TRUE(counted) << why(counted) << body_text(ui);
  EXPECT_EQ(*counted, "The census stops after 20,000 files: the counts and lists below are of those files only.");
  EXPECT_NE(body_text(ui).find("more than 20,000"), std::string::npos);
  j.screenshot("cut-census");
}

// Two files whose names differ only at their ends, open beside the docked chat on a laptop's window
// and then on a small one: the tabs are cut short, so the path above the editor is what tells which
// file is being edited, and it shows whole.
TEST(FilesJourneys, TheOpenFilesPathShowsWholeBesideTheDockedChatOnALaptopsWindow) {
  Journey j("files-laptop", 1280, 800);
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  const std::string dir = "lib/features/authentication/presentation/widgets/";
  for (const char* name : {"sign_in_with_external_identity_provider_button.dart", "sign_in_with_external_identity_provider_banner.dart"})
    write_file(project / (dir + name), "class A {}\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.set_window_size(1280, 800));
  ASSERT_TRUE(ui.wait_until("innerWidth === 1280", 10s));
  open_panel(j, "demo_app", "Files");
  if (::testing::Test::HasFatalFailure()) return;
  for (const char* folder : {"lib", "features", "authentication", "presentation", "widgets"})
    ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", folder)));
  for (const char* name : {"sign_in_with_external_identity_provider_button.dart", "sign_in_with_external_identity_provider_banner.dart"}) {
    ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", name)));
    ASSERT_TRUE(ui.wait_until(fmt::format("document.querySelector('.file-bar .path')?.textContent === '{}{}'", dir, name)));
  }
  const std::string cut = R"js(
    const box = document.querySelector('.files').getBoundingClientRect();
    const path = document.querySelector('.file-bar .path');
    const out = path.scrollWidth > path.clientWidth + 1 ? [`path cut: ${path.scrollWidth} > ${path.clientWidth}`] : [];
    for (const b of document.querySelectorAll('.file-bar button')) { const r = b.getBoundingClientRect(); if (r.right > box.right + 1) out.push(`outside: ${b.textContent}`); }
    return out.join('\n');
  )js";
  j.screenshot("laptop");
  EXPECT_EQ(*ui.script(cut), "");
  ASSERT_TRUE(ui.set_window_size(960, 640));
  ASSERT_TRUE(ui.wait_until("innerWidth === 960", 10s));
  j.screenshot("small");
  EXPECT_EQ(*ui.script(cut), "");
}

TEST(FilesJourneys, ClosingTheWindowWithUnsavedEditsAsksFirstAndStayingKeepsThem) {
  Journey j("files-close-window");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Files");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "lib")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "main.dart")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('void main() {}')"));
  ASSERT_TRUE(ui.type(*ui.find(".files .cm-content"), std::string("// mine") + std::string(key::Enter)));
  ASSERT_TRUE(ui.wait_until("document.querySelector('[role=tab][aria-selected=true]').innerText.includes('●')"));
  // The edits stand in another panel too: they are what the window holds.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Git")));
  ASSERT_TRUE(ui.wait_for_named("heading", "Git"));

  // The window manager's close button: the window asks, and Stay keeps the program and the edits.
  ASSERT_TRUE(j.close_window());
  ASSERT_TRUE(j.send_keys_to_window("Close Zorv without saving\\?", "Escape")) << "no question before closing";
  ASSERT_TRUE(j.window_shows());
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Files")));
  auto kept = ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('// mine')");
  ASSERT_TRUE(kept) << why(kept) << body_text(ui);
  EXPECT_EQ(read_file(project / "lib" / "main.dart"), "void main() {}\n");

  // Saved, the window closes at once.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Save")));
  ASSERT_TRUE(eventually([&] { return read_file(project / "lib" / "main.dart").find("// mine") != std::string::npos; }, 10s));
  ASSERT_TRUE(ui.wait_until("!document.querySelector('[role=tab][aria-selected=true]').innerText.includes('●')"));
  ASSERT_TRUE(j.close_window());
  EXPECT_TRUE(eventually([&] { return !j.window_shows(); }, 30s));
}

// What of the Git panel lies outside its box: the view scrolled sideways, a changed file's name
// cut, the branch picker or the diff's title wider than the column. Empty when all fits.
std::string git_cut(WebDriverSession& ui) {
  auto r = ui.script(R"js(
    const out = [];
    const view = document.querySelector('.git');
    if (view.scrollWidth > view.clientWidth + 1) out.push(`the view scrolls sideways: ${view.scrollWidth} > ${view.clientWidth}`);
    for (const b of document.querySelectorAll('#git-changes .name'))
      if (b.scrollWidth > b.clientWidth + 1) out.push(`name cut: ${b.textContent}`);
    const box = view.getBoundingClientRect();
    for (const e of document.querySelectorAll('#git-branch, #diff-title, .git button')) {
      const r = e.getBoundingClientRect();
      if (r.width && (r.left < box.left - 1 || r.right > box.right + 1)) out.push(`outside: ${e.id || e.textContent}`);
    }
    return out.join('\n');
  )js");
  return r && r->is_string() ? r->get<std::string>() : why(r);
}

// Long paths and a long branch on a laptop's window with the chat docked, then a small window: two
// changed files that differ only near their ends can be told apart, and nothing needs sideways scrolling.
TEST(FilesJourneys, GitShowsLongPathsAndBranchesWholeOnALaptopsWindow) {
  Journey j("git-laptop", 1280, 800);
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  const std::string dir = "lib/features/authentication/presentation/widgets/";
  write_file(project / (dir + "sign_in_with_external_identity_provider_button.dart"), "class A {}\n");
  write_file(project / (dir + "sign_in_with_external_identity_provider_banner.dart"), "class B {}\n");
  init_repo(project, true);
  git(project, {"checkout", "-q", "-b", "feature/offline-synchronisation-of-inspection-reports-with-conflict-resolution"});
  write_file(project / (dir + "sign_in_with_external_identity_provider_button.dart"), "class A { final int a = 1; }\n");
  write_file(project / (dir + "sign_in_with_external_identity_provider_banner.dart"), "class B { final int b = 2; }\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.set_window_size(1280, 800));
  ASSERT_TRUE(ui.wait_until("innerWidth === 1280", 10s));
  open_panel(j, "demo_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_until("document.querySelectorAll('#git-changes .name').length >= 2", 30s));
  j.screenshot("status");
  EXPECT_EQ(git_cut(ui), "");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Diff of " + dir + "sign_in_with_external_identity_provider_button.dart (modified)")));
  ASSERT_TRUE(ui.wait_until("document.querySelectorAll('.cm-mergeView .cm-content').length === 2"));
  j.screenshot("diff");
  EXPECT_EQ(git_cut(ui), "");
  ASSERT_TRUE(ui.set_window_size(960, 640));
  ASSERT_TRUE(ui.wait_until("innerWidth === 960", 10s));
  j.screenshot("diff-small");
  EXPECT_EQ(git_cut(ui), "");
}

TEST(FilesJourneys, ChangesAreStagedDiffedDiscardedCommittedBranchedAndPushed) {
  Journey j("git");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  init_repo(project, true);
  const auto remote = j.home() / "remote.git";
  git(j.home(), {"init", "-q", "--bare", remote.string()});
  write_file(project / "lib" / "main.dart", "void main() {\n  print('hi');\n}\n");
  write_file(project / "notes.txt", "scratch\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  auto stage = ui.wait_for_named("button", "Stage lib/main.dart");
  ASSERT_TRUE(stage) << why(stage) << body_text(ui);
  ASSERT_TRUE(ui.click(*stage));
  ASSERT_TRUE(ui.wait_for_named("button", "Unstage lib/main.dart"));
  EXPECT_EQ(git(project, {"diff", "--cached", "--name-only"}), "lib/main.dart");
  // Staged and unstaged again by keyboard: the focus follows the file to its new place in the list.
  for (const char* press : {"Stage notes.txt", "Unstage notes.txt"}) {
    ASSERT_TRUE(ui.tab_to(press));
    ASSERT_TRUE(ui.press({key::Enter}));
    auto followed = ui.wait_until("document.activeElement?.getAttribute('aria-label')?.startsWith('Diff of notes.txt (')", 10s);
    EXPECT_TRUE(followed) << press << ": " << why(followed) << " " << *ui.active_name();
  }
  ASSERT_TRUE(ui.wait_for_named("button", "Stage notes.txt"));

  ASSERT_TRUE(ui.click(*ui.find_named("button", "Diff of lib/main.dart (modified)")));
  auto merge = ui.wait_until("document.querySelectorAll('.cm-mergeView .cm-content').length === 2");
  ASSERT_TRUE(merge) << why(merge) << body_text(ui);
  EXPECT_TRUE(*ui.script("return [...document.querySelectorAll('.cm-mergeView .cm-content')][1].innerText.includes(\"print('hi')\");"));
  j.screenshot("diff");
  j.expect_accessible("git with a diff");

  ASSERT_TRUE(ui.click(*ui.find_named("button", "Discard notes.txt")));
  auto dialog = ui.wait_for_named("dialog", "Discard the changes to notes.txt?");
  ASSERT_TRUE(dialog) << why(dialog);
  EXPECT_NE(ui.text(*dialog)->find("deletes the file"), std::string::npos);
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Discard")));
  ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(project / "notes.txt"); }, 10s));
  ASSERT_TRUE(ui.wait_until("!document.querySelector('#git-changes').innerText.includes('notes.txt') && "
                            "document.activeElement?.closest('#git-changes')"));

  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Commit message"), "Say hi"));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  auto committed = ui.wait_until("document.body.innerText.includes('Committed ')");
  ASSERT_TRUE(committed) << why(committed) << body_text(ui);
  EXPECT_EQ(git(project, {"log", "-1", "--format=%s"}), "Say hi");
  // Only the staged change was committed; the program's own untracked .zorv stays listed.
  ASSERT_TRUE(ui.wait_until("!document.querySelector('#git-changes').innerText.includes('lib/main.dart')"));
  EXPECT_EQ(git(project, {"status", "--porcelain"}), "?? .zorv/");

  // Branch, remote and push by keyboard: a button that turns disabled once its work is done hands
  // the focus to its field, and Push keeps it.
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "New branch name"), "feature-x"));
  ASSERT_TRUE(ui.tab_to("Create branch"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(eventually([&] { return git(project, {"branch", "--show-current"}) == "feature-x"; }, 10s));
  EXPECT_TRUE(ui.wait_until("document.activeElement?.id === 'new-branch'", 10s)) << *ui.active_name();
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Remote URL (origin)"), remote.string()));
  ASSERT_TRUE(ui.tab_to("Set remote"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('" + remote.string() + "')"));
  ASSERT_TRUE(ui.tab_to("Push", true));
  ASSERT_TRUE(ui.press({key::Enter}));
  const bool pushed = eventually([&] { return std::filesystem::exists(remote / "refs" / "heads" / "feature-x"); }, 30s);
  ASSERT_TRUE(pushed) << body_text(ui);
  EXPECT_EQ(git(remote, {"log", "-1", "--format=%s", "feature-x"}), "Say hi");
  ASSERT_TRUE(ui.wait_until("!document.querySelector('[aria-busy=true]')"));
  EXPECT_TRUE(ui.wait_until("document.activeElement?.innerText.trim() === 'Push'", 10s)) << *ui.active_name();
  j.screenshot("pushed");
  j.expect_accessible("git after the push");
}

TEST(FilesJourneys, ADiscardGitRefusesIsSaidAndADetachedHeadOffersOnlyBranches) {
  Journey j("git-conflict-detached");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  init_repo(project, true);
  git(project, {"checkout", "-qb", "other"});
  write_file(project / "lib" / "main.dart", "void main() { other(); }\n");
  git(project, {"commit", "-qam", "Other"});
  git(project, {"checkout", "-q", "main"});
  write_file(project / "lib" / "main.dart", "void main() { mine(); }\n");
  git(project, {"commit", "-qam", "Mine"});
  {
    platform::ProcessSpec merge;
    merge.argv = {"git", "-C", project.string(), "merge", "-q", "other"};
    ASSERT_TRUE(platform::run_process(merge));  // stops at the conflict
  }
  ASSERT_EQ(git(project, {"diff", "--name-only", "--diff-filter=U"}), "lib/main.dart");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  // git will not check out a file in conflict: the panel says so instead of closing as if done.
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Discard lib/main.dart")));
  ASSERT_TRUE(ui.wait_for_named("dialog", "Discard the changes to lib/main.dart?"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Discard")));
  auto said = ui.wait_for_named("alert", "Nothing was discarded: lib/main.dart still has all its changes. git could not discard them.");
  ASSERT_TRUE(said) << why(said) << body_text(ui);
  EXPECT_NE(read_file(project / "lib" / "main.dart").find("<<<<<<<"), std::string::npos);
  j.screenshot("discard-refused");

  // A detached HEAD: git's "(HEAD detached at …)" line is no branch to switch to.
  git(project, {"merge", "--abort"});
  git(project, {"checkout", "-q", "--detach", "HEAD~1"});
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Refresh")));
  auto detached = ui.wait_until("document.body.innerText.includes('Branch none (detached HEAD)')");
  ASSERT_TRUE(detached) << why(detached) << body_text(ui);
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('#git-branch option')].map((o) => o.value).join(',');"), "main,other");
  ASSERT_TRUE(ui.click(*ui.find("#git-branch")));
  ASSERT_TRUE(ui.click(*ui.find("#git-branch option[value='main']")));
  // By keyboard: Switch branch turns disabled on the branch now current; the focus goes back to the
  // branch list.
  ASSERT_TRUE(ui.tab_to("Switch branch"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(eventually([&] { return git(project, {"branch", "--show-current"}) == "main"; }, 10s));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('Branch main')"));
  EXPECT_TRUE(ui.wait_until("document.activeElement?.id === 'git-branch'", 10s)) << *ui.active_name();
  j.screenshot("back-on-main");
}

// git_discard restores from the index: a staged change is taken out of it first, so Discard throws
// away what the question says it does, and a staged new file is deleted.
TEST(FilesJourneys, DiscardingAStagedChangeThrowsAwayWhatTheQuestionSays) {
  Journey j("git-discard-staged");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  init_repo(project, true);
  const auto pubspec = read_file(project / "pubspec.yaml");
  write_file(project / "lib" / "main.dart", "void main() { staged(); }\n");
  write_file(project / "lib" / "extra.dart", "class Extra {}\n");
  write_file(project / "pubspec.yaml", pubspec + "# staged\n");
  git(project, {"add", "lib/main.dart", "lib/extra.dart", "pubspec.yaml"});
  write_file(project / "pubspec.yaml", pubspec + "# staged\n# and edited since\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  struct Case {
    const char* path;
    const char* question;
  };
  for (const Case& c : {Case{"lib/main.dart", "The staged changes to lib/main.dart are lost: it goes back to its last commit."},
                        Case{"lib/extra.dart", "lib/extra.dart is a new file, never committed: discarding unstages it and deletes the file."},
                        Case{"pubspec.yaml", "The staged changes to pubspec.yaml, and the edits made since it was staged are lost"}}) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(ui.click(*ui.wait_for_named("button", std::string("Discard ") + c.path)));
    auto dialog = ui.wait_for_named("dialog", std::string("Discard the changes to ") + c.path + "?");
    ASSERT_TRUE(dialog) << why(dialog);
    EXPECT_NE(ui.text(*dialog)->find(c.question), std::string::npos) << *ui.text(*dialog);
    j.screenshot(std::string("asked-") + std::filesystem::path(c.path).filename().string());
    ASSERT_TRUE(ui.click(*ui.find_named("button", "Discard")));
    auto gone = ui.wait_until(std::string("!document.querySelector('#git-changes')?.innerText.includes('") + c.path + "')", 10s);
    EXPECT_TRUE(gone) << why(gone) << body_text(ui);
  }
  EXPECT_EQ(read_file(project / "lib" / "main.dart"), "void main() {}\n");
  EXPECT_FALSE(std::filesystem::exists(project / "lib" / "extra.dart"));
  EXPECT_EQ(read_file(project / "pubspec.yaml"), pubspec);
  EXPECT_EQ(git(project, {"status", "--porcelain"}), "?? .zorv/");
  EXPECT_EQ(*ui.script("return document.querySelector('[role=alert]')?.innerText ?? '';"), "");
  j.screenshot("discarded");
}

// Without a name and e-mail git refuses to commit with a screenful about its settings: the panel says
// what is missing and gives the two commands, git's own words folded under Details.
TEST(FilesJourneys, ACommitWithoutAGitIdentitySaysHowToSetOne) {
  Journey j("git-no-identity");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  git(project, {"init", "-q", "-b", "main"});
  j.set_env("GIT_CONFIG_NOSYSTEM", "1");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.type(*ui.wait_for_named("textbox", "Commit message"), "Start"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Commit all changes")));
  auto said = ui.wait_until("document.querySelector('.identity')?.innerText.includes('git needs your name and e-mail')", 30s);
  ASSERT_TRUE(said) << why(said) << body_text(ui);
  const std::string shown = "document.querySelector('.git').innerText";
  EXPECT_EQ(*ui.script("return " + shown + ".includes('Please tell me who you are');"), false) << body_text(ui);
  EXPECT_TRUE(ui.find_named("button", "Copy git config --global user.name \"Your Name\""));
  EXPECT_TRUE(ui.find_named("button", "Copy git config --global user.email \"you@example.com\""));
  j.screenshot("no-identity");
  ASSERT_TRUE(ui.click(*ui.find(".identity summary")));
  auto details = ui.wait_until(shown + ".includes('Please tell me who you are')", 10s);
  EXPECT_TRUE(details) << why(details) << body_text(ui);
  j.screenshot("no-identity-details");
  j.expect_accessible("git with no identity");
}

// The diff shown follows the file as the agent writes it, keeping where it was scrolled to.
TEST(FilesJourneys, TheDiffShownFollowsTheAgentsWritesAndKeepsItsScroll) {
  Journey j("git-diff-follows");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  std::string committed, edited, agent;
  for (int i = 1; i <= 120; ++i) {
    committed += fmt::format("// line {}\n", i);
    edited += fmt::format("// LINE {}\n", i);
    agent += i >= 20 && i <= 40 ? fmt::format("// agent {}\n", i) : fmt::format("// LINE {}\n", i);
  }
  write_file(project / "lib" / "lines.dart", committed);
  init_repo(project, true);
  write_file(project / "lib" / "lines.dart", edited);
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.provider().push({reply(call("write_to_file", {{"path", "lib/lines.dart"}, {"content", agent}})),
                     reply(call("ask_followup_question", {{"question", "Keep going?"}})),
                     complete("Done")});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Diff of lib/lines.dart (modified)")));
  const std::string after = "[...document.querySelectorAll('.cm-mergeView .cm-content')][1]?.innerText ?? ''";
  auto merge = ui.wait_until("(" + after + ").includes('LINE 30')");
  ASSERT_TRUE(merge) << why(merge) << body_text(ui);
  const std::string scroller = "[...document.querySelectorAll('.merge, .cm-mergeView')].find((e) => e.scrollHeight > e.clientHeight + 10)";
  auto scrolled = ui.script("const el = " + scroller + "; if (!el) return -1; el.scrollTop = 500; return el.scrollTop;");
  ASSERT_TRUE(scrolled && scrolled->is_number() && scrolled->get<double>() > 400) << (scrolled ? scrolled->dump() : why(scrolled));
  const double top = scrolled->get<double>();

  ASSERT_TRUE(ui.click(*ui.find_named("checkbox", "Auto-approve")));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Message the agent"), "Rename some lines"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  auto asked = ui.wait_for_named("textbox", "Your answer", 30s);
  ASSERT_TRUE(asked) << why(asked) << body_text(ui);
  ASSERT_NE(read_file(project / "lib" / "lines.dart").find("// agent 30"), std::string::npos);
  auto followed = ui.wait_until("(" + after + ").includes('agent 30') && !(" + after + ").includes('LINE 30')", 10s);
  EXPECT_TRUE(followed) << why(followed) << *ui.script("return " + after + ";");
  auto kept = ui.script("return " + scroller + "?.scrollTop ?? -1;");
  ASSERT_TRUE(kept && kept->is_number());
  EXPECT_NEAR(kept->get<double>(), top, 1.0);
  j.screenshot("diff-followed");
}

// A question left open when the view goes back to another project (the mouse's back button): it
// named the first project's file and memories, so it must not act on the other's.
TEST(FilesJourneys, AQuestionToDiscardOrClearGoesWhenTheViewGoesBackToAnotherProject) {
  Journey j("destroy-after-back");
  REQUIRE_JOURNEY(j);
  const auto alpha = j.make_project("alpha_app");
  const auto beta = j.make_project("beta_app");
  const std::string edited = "void main() { keep(); }\n";
  for (const auto& p : {alpha, beta}) {
    init_repo(p, true);
    write_file(p / "lib" / "main.dart", edited);
  }
  j.invoke("memory_add", {{"projectPath", alpha.string()}, {"kind", "decision"}, {"text", "Alpha uses Bloc"}});
  for (const char* text : {"Beta uses Riverpod", "Beta signs with the upload key"})
    j.invoke("memory_add", {{"projectPath", beta.string()}, {"kind", "decision"}, {"text", text}});
  j.configure_provider();
  const std::string ida = j.invoke("import_project", {{"path", alpha.string()}})["id"];
  const std::string idb = j.invoke("import_project", {{"path", beta.string()}})["id"];

  j.start();
  auto& ui = j.ui();
  open_panel(j, "beta_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_for_named("button", "Discard lib/main.dart"));

  struct Case {
    const char* panel;
    const char* ask;       // the button that asks
    const char* question;  // the dialog's title
    const char* act;       // its button that acts
  };
  for (const Case& c : {Case{"git", "Discard lib/main.dart", "Discard the changes to lib/main.dart?", "Discard"},
                        Case{"knowledge", "Clear all", "Clear all 1 memories?", "Clear 1"}}) {
    SCOPED_TRACE(c.panel);
    ASSERT_TRUE(pick_project(ui, ida));
    ASSERT_TRUE(ui.wait_until(fmt::format("location.hash.startsWith('#/project/{}/{}')", ida, c.panel)));
    ASSERT_TRUE(ui.click(*ui.wait_for_named("button", c.ask)));
    auto asked = ui.wait_for_named("dialog", c.question);
    ASSERT_TRUE(asked) << why(asked) << body_text(ui);
    ASSERT_TRUE(ui.back());
    ASSERT_TRUE(ui.wait_until(fmt::format("location.hash.startsWith('#/project/{}/{}')", idb, c.panel)));
    auto gone = ui.wait_until("!document.querySelector('[role=dialog]')", 30s);
    EXPECT_TRUE(gone) << body_text(ui);
    if (!gone) {
      // What the user would press next, the question still standing.
      j.screenshot(std::string("still-asked-") + c.panel);
      ASSERT_TRUE(ui.click(*ui.find_named("button", c.act)));
      ASSERT_TRUE(ui.wait_until("!document.querySelector('[role=dialog]')"));
    }
    if (std::string(c.panel) == "git") {
      ASSERT_TRUE(ui.click(*ui.find_named("link", "Knowledge")));
      ASSERT_TRUE(ui.wait_for_named("heading", "Knowledge"));
    }
  }
  EXPECT_EQ(read_file(beta / "lib" / "main.dart"), edited);
  EXPECT_EQ(read_file(alpha / "lib" / "main.dart"), edited);
  EXPECT_EQ(j.invoke("memory_count", {{"projectPath", beta.string()}}), 2);
  EXPECT_EQ(j.invoke("memory_count", {{"projectPath", alpha.string()}}), 1);
}

TEST(FilesJourneys, ARejectedPushLeavesNoWordOfTheLastPushThatWorked) {
  Journey j("git-push-rejected");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  const auto remote = j.home() / "remote.git";
  git(j.home(), {"init", "-q", "--bare", "-b", "main", remote.string()});
  init_repo(project, true);
  git(project, {"remote", "add", "origin", remote.string()});
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Push")));
  auto pushed = ui.wait_until("document.querySelector('.said')?.innerText.includes('set up to track')", 30s);
  ASSERT_TRUE(pushed) << why(pushed) << body_text(ui);

  // Someone else pushes first; this push is rejected and nothing says it was pushed.
  const auto other = j.home() / "other";
  git(j.home(), {"clone", "-q", remote.string(), other.string()});
  git(other, {"config", "user.name", "Other"});
  git(other, {"config", "user.email", "other@example.invalid"});
  write_file(other / "theirs.txt", "theirs\n");
  git(other, {"add", "theirs.txt"});
  git(other, {"commit", "-qm", "Theirs"});
  git(other, {"push", "-q"});
  write_file(project / "mine.txt", "mine\n");
  git(project, {"add", "mine.txt"});
  git(project, {"commit", "-qm", "Mine"});
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Push")));
  auto rejected = ui.wait_until("[...document.querySelectorAll('[role=alert]')].some((a) => a.innerText.includes('[rejected]'))", 30s);
  ASSERT_TRUE(rejected) << why(rejected) << body_text(ui);
  EXPECT_EQ(*ui.script("return document.querySelector('.said') === null;"), true) << body_text(ui);
  j.screenshot("rejected");
}

// A repository in dir with a remote whose push waits until the returned file exists: a push that
// holds up the commands after it for as long as the test wants.
std::filesystem::path push_waits_for(Journey& j, const std::filesystem::path& dir) {
  const auto remote = j.home() / (dir.filename().string() + "-remote.git");
  const auto gate = j.home() / (dir.filename().string() + "-push-may-go");
  git(j.home(), {"init", "-q", "--bare", "-b", "main", remote.string()});
  init_repo(dir, true);
  git(dir, {"remote", "add", "origin", remote.string()});
  const auto hook = dir / ".git" / "hooks" / "pre-push";
  // It also gives up once the test's home is gone: a test that failed before opening the gate leaves no
  // push waiting for ever.
  write_file(hook, fmt::format("#!/bin/sh\nwhile [ ! -f '{}' ] && [ -d '{}' ]; do sleep 0.05; done\n", gate.string(), j.home().string()));
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  return gate;
}

// A chat sent in one project while a push holds the commands up, and another project picked before
// the task starts: the new chat stays the first project's, and the other project's dock keeps its own.
TEST(FilesJourneys, AChatStartedLateAfterASwitchOfProjectStaysWithItsOwnProject) {
  Journey j("chat-started-after-switch");
  REQUIRE_JOURNEY(j);
  const auto alpha = j.make_project("alpha_app");
  const auto beta = j.make_project("beta_app");
  const auto gate = push_waits_for(j, alpha);
  j.configure_provider();
  const Json a = j.invoke("import_project", {{"path", alpha.string()}});
  const Json b = j.invoke("import_project", {{"path", beta.string()}});
  j.provider().push(complete("Alpha answered"));

  j.start();
  auto& ui = j.ui();
  open_panel(j, "alpha_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Push")));
  ASSERT_TRUE(ui.type(*ui.wait_for("#dock #prompt"), "Hello alpha"));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  ASSERT_TRUE(ui.click(*ui.find_named("combobox", "Project")));
  ASSERT_TRUE(ui.click(*ui.find("#project-switcher option[value='" + b["id"].get<std::string>() + "']")));
  ASSERT_TRUE(ui.wait_until("location.hash === '#/project/" + b["id"].get<std::string>() + "/git'"));

  write_file(gate, "");
  ASSERT_TRUE(eventually([&] { return j.invoke("chats_list", {{"projectPath", alpha.string()}}).size() == 1; }, 30s));
  const std::string chat = j.invoke("chats_list", {{"projectPath", alpha.string()}})[0]["id"];
  // Beta's dock still offers beta's new chat, and the place keeps it so.
  ASSERT_TRUE(ui.wait_until("document.querySelector('.said')?.innerText.includes('set up to track') || document.body.innerText.includes('Nothing running')", 30s));
  EXPECT_EQ(*ui.script("return location.hash;"), "#/project/" + b["id"].get<std::string>() + "/git");
  EXPECT_EQ(*ui.script("return document.getElementById('dock-chat').value;"), "");
  EXPECT_EQ(*ui.script("return document.querySelector('#dock .messages')?.innerText.includes('Alpha answered') ?? false;"), false);
  j.screenshot("beta-dock");

  // Back in alpha, its dock shows the chat that was started there.
  ASSERT_TRUE(ui.click(*ui.find_named("combobox", "Project")));
  ASSERT_TRUE(ui.click(*ui.find("#project-switcher option[value='" + a["id"].get<std::string>() + "']")));
  auto back = ui.wait_until("document.getElementById('dock-chat')?.value === " + Json(chat).dump() +
                            " && document.querySelector('#dock .messages').innerText.includes('Alpha answered')", 30s);
  EXPECT_TRUE(back) << why(back) << body_text(ui);
}

// A new project asked for from the Blueprint panel while a push holds the commands up, the dialog then
// cancelled and another project picked: the folder is still made and listed (it cannot be stopped half
// way), but the window stays where the user went rather than jumping into the new project.
TEST(FilesJourneys, ANewProjectWhoseDialogWasCancelledIsMadeButNotOpened) {
  Journey j("new-project-cancelled");
  REQUIRE_JOURNEY(j);
  const auto alpha = j.make_project("alpha_app");
  const auto beta = j.make_project("beta_app");
  const auto gate = push_waits_for(j, alpha);
  j.configure_provider();
  j.invoke("import_project", {{"path", alpha.string()}});
  const Json b = j.invoke("import_project", {{"path", beta.string()}});
  const auto parent = j.home() / "Made";

  j.start();
  auto& ui = j.ui();
  open_panel(j, "alpha_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Push")));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Blueprint")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "New project from this blueprint…")));
  ASSERT_TRUE(ui.wait_for_named("dialog", "New project"));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Name"), "Side Project"));
  ASSERT_TRUE(ui.type(*ui.find("#new-parent"), parent.string()));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Create and open")));
  auto waiting = ui.wait_until("[...document.querySelectorAll('[role=dialog] button[aria-busy=true]')].some((b) => b.innerText.includes('Create and open'))");
  ASSERT_TRUE(waiting) << why(waiting) << body_text(ui);
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Cancel")));
  ASSERT_TRUE(ui.wait_until("!document.querySelector('[role=dialog]')"));
  ASSERT_TRUE(pick_project(ui, b["id"].get<std::string>()));
  const std::string beta_blueprint = "#/project/" + b["id"].get<std::string>() + "/blueprint";
  ASSERT_TRUE(ui.wait_until("location.hash === " + Json(beta_blueprint).dump()));

  write_file(gate, "");
  auto listed = ui.wait_until("[...document.querySelectorAll('#project-switcher option')].some((o) => o.text === 'Side_Project')", 30s);
  ASSERT_TRUE(listed) << why(listed) << body_text(ui);
  EXPECT_TRUE(std::filesystem::is_directory(parent / "Side_Project" / ".zorv"));
  EXPECT_EQ(*ui.script("return location.hash;"), beta_blueprint);
  EXPECT_EQ(*ui.script("return document.getElementById('project-switcher').selectedOptions[0].text;"), "beta_app");
  j.screenshot("stayed-in-beta");
}

// Text typed into the composer while a send still waits for its task to start is the next message:
// it stays in the composer once the task has started.
TEST(FilesJourneys, TextTypedWhileASendWaitsStaysInTheComposer) {
  Journey j("typed-while-sending");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  const auto gate = push_waits_for(j, project);
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.provider().push(complete("First answered"));

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Push")));
  ASSERT_TRUE(ui.type(*ui.wait_for("#dock #prompt"), "First request"));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  ASSERT_TRUE(ui.type(*ui.find("#dock #prompt"), " and then the second"));
  write_file(gate, "");
  auto started = ui.wait_until("document.querySelector('#dock .messages')?.innerText.includes('First answered') ?? false", 30s);
  ASSERT_TRUE(started) << why(started) << body_text(ui);
  EXPECT_EQ(*ui.script("return document.querySelector('#dock #prompt').value;"), "First request and then the second");
  ASSERT_TRUE(eventually([&] { return j.setting("ui.drafts").value_or("").find("and then the second") != std::string::npos; }, 10s))
      << j.setting("ui.drafts").value_or("(none)");
}

TEST(FilesJourneys, AnotherProjectsGitPanelStartsWithoutTheLastOnesMessageOrNoteAndEachGetsItsOwnBack) {
  Journey j("git-switch-project");
  REQUIRE_JOURNEY(j);
  const auto a = j.make_project("app_a");
  const auto b = j.make_project("app_b");
  for (const auto& p : {a, b}) init_repo(p, false);
  j.configure_provider();
  const std::string ida = j.invoke("import_project", {{"path", a.string()}})["id"];
  const std::string idb = j.invoke("import_project", {{"path", b.string()}})["id"];

  j.start();
  auto& ui = j.ui();
  open_panel(j, "app_a", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.type(*ui.wait_for_named("textbox", "Commit message"), "Start a"));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  auto committed = ui.wait_until("document.body.innerText.includes('Committed ')");
  ASSERT_TRUE(committed) << why(committed) << body_text(ui);
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Commit message"), "Half a message for a"));

  ASSERT_TRUE(pick_project(ui, idb));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + idb + "/git') && "
                            "document.body.innerText.includes('No commits yet.')"));
  EXPECT_EQ(*ui.script("return document.getElementById('commit-message').value;"), "");
  EXPECT_EQ(body_text(ui).find("Committed "), std::string::npos) << body_text(ui);
  j.screenshot("other-project");
  // What b commits is b's own message.
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Commit message"), "Start b"));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('Committed ')"));
  EXPECT_EQ(git(b, {"log", "-1", "--format=%s"}), "Start b");

  // Back in app_a, by way of another panel: the message half typed there is there again.
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Commit message"), "Half for b"));
  ASSERT_TRUE(pick_project(ui, ida));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + ida + "/git')"));
  auto back = ui.wait_until("document.getElementById('commit-message')?.value === 'Half a message for a'");
  EXPECT_TRUE(back) << why(back) << *ui.script("return document.getElementById('commit-message')?.value;");
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Files")));
  ASSERT_TRUE(ui.wait_for_named("heading", "Files"));
  ASSERT_TRUE(pick_project(ui, idb));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + idb + "/files')"));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Git")));
  auto kept = ui.wait_until("document.getElementById('commit-message')?.value === 'Half for b'");
  EXPECT_TRUE(kept) << why(kept) << *ui.script("return document.getElementById('commit-message')?.value;");
}

// A push and a diff asked for in one project that answer after the user switched to another: neither
// git's words about the push, nor its failure, nor the diff show in the other project's panel.
TEST(FilesJourneys, GitAnswersThatArriveAfterASwitchOfProjectStayOutOfTheOtherProject) {
  Journey j("git-answer-after-switch");
  REQUIRE_JOURNEY(j);
  const auto alpha = j.make_project("alpha_app");
  const auto beta = j.make_project("beta_app");
  const auto gate = push_waits_for(j, alpha);
  init_repo(beta, true);
  write_file(alpha / "lib" / "main.dart", "void main() { print('alpha'); }\n");
  write_file(beta / "beta_notes.txt", "beta\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", alpha.string()}});
  const std::string idb = j.invoke("import_project", {{"path", beta.string()}})["id"];

  j.start();
  auto& ui = j.ui();
  open_panel(j, "alpha_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_until("document.querySelector('#git-changes [data-path=\"lib/main.dart\"]') !== null"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Push")));
  // The diff waits behind the push on the command thread.
  ASSERT_TRUE(ui.click(*ui.find("#git-changes [data-path=\"lib/main.dart\"]")));
  ASSERT_TRUE(pick_project(ui, idb));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + idb + "/git')"));
  // Everything the panel says from here on is recorded.
  ASSERT_TRUE(ui.script(R"js(
    window.__shown = [];
    const note = () => {
      for (const el of document.querySelectorAll('.git .said, .git [role=alert], #diff-title')) {
        const t = el.textContent.trim();
        if (t && !window.__shown.includes(t)) window.__shown.push(t);
      }
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  )js"));

  write_file(gate, "");
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('beta_notes.txt')", 30s)) << body_text(ui);
  // Beta's own commit comes after every answer alpha waited for.
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Commit message"), "Notes for beta"));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('Committed ')", 30s)) << body_text(ui);
  EXPECT_EQ(git(beta, {"log", "-1", "--format=%s"}), "Notes for beta");
  EXPECT_FALSE(git(j.home(), {"--git-dir", (j.home() / "alpha_app-remote.git").string(), "rev-parse", "main"}).empty());
  const Json shown = *ui.script("return window.__shown;");
  ASSERT_EQ(shown.size(), 1u) << shown;
  EXPECT_EQ(shown[0].get<std::string>().rfind("Committed ", 0), 0u) << shown;
  j.screenshot("beta-after-alpha-answers");
}

// A commit that lands after the user switched to another project: its message was committed, so
// it is not offered again when the user comes back (a second Ctrl+Enter would commit it twice).
TEST(FilesJourneys, AMessageCommittedAfterASwitchOfProjectDoesNotComeBack) {
  Journey j("git-commit-after-switch");
  REQUIRE_JOURNEY(j);
  const auto alpha = j.make_project("alpha_app");
  const auto beta = j.make_project("beta_app");
  const auto gate = push_waits_for(j, alpha);
  write_file(alpha / "lib" / "main.dart", "void main() { print('alpha'); }\n");
  j.configure_provider();
  const std::string ida = j.invoke("import_project", {{"path", alpha.string()}})["id"];
  const std::string idb = j.invoke("import_project", {{"path", beta.string()}})["id"];

  j.start();
  auto& ui = j.ui();
  open_panel(j, "alpha_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_until("document.querySelector('#git-changes [data-path=\"lib/main.dart\"]') !== null"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Push")));
  // The commit waits behind the push on the command thread.
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Commit message"), "Say alpha"));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  ASSERT_TRUE(pick_project(ui, idb));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + idb + "/git')"));
  write_file(gate, "");
  ASSERT_TRUE(eventually([&] { return git(alpha, {"log", "-1", "--format=%s"}) == "Say alpha"; }, 30s));

  ASSERT_TRUE(pick_project(ui, ida));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + ida + "/git') && "
                            "document.body.innerText.includes('Say alpha')"));
  EXPECT_EQ(*ui.script("return document.getElementById('commit-message').value;"), "");
  j.screenshot("back-after-commit");
}

// An entry saved in one project's vault while a push holds the commands up, and another project
// picked before it is stored: the other project lists only its own entries, and the entry the user
// began there stays in the form.
TEST(FilesJourneys, AVaultEntrySavedBeforeASwitchOfProjectStaysOutOfTheOtherProject) {
  Journey j("vault-save-after-switch");
  REQUIRE_JOURNEY(j);
  const auto alpha = j.make_project("alpha_app");
  const auto beta = j.make_project("beta_app");
  const auto gate = push_waits_for(j, alpha);
  j.configure_provider();
  j.invoke("vault_setup", {{"passphrase", "4821 pin"}});
  j.invoke("import_project", {{"path", alpha.string()}});
  const std::string idb = j.invoke("import_project", {{"path", beta.string()}})["id"];

  j.start();
  auto& ui = j.ui();
  open_panel(j, "alpha_app", "Vault");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.type(*ui.wait_for("#vault-pass"), "4821 pin"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Unlock")));
  // A push started beside the vault holds the commands after it up.
  ASSERT_TRUE(ui.type(*ui.wait_for("#vault-name"), "ALPHA_KEY"));
  ASSERT_TRUE(ui.script("window.__ZORV__.invoke('git_push', { projectPath: arguments[0] }); return true;", Json::array({alpha.string()})));
  ASSERT_TRUE(ui.type(*ui.find("#vault-value"), "alpha-secret-value"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Save entry")));

  ASSERT_TRUE(pick_project(ui, idb));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + idb + "/vault')"));
  ASSERT_TRUE(ui.script("for (const [id, v] of [['vault-name', 'BETA_KEY'], ['vault-value', 'beta-half']]) {"
                        " const el = document.getElementById(id); el.value = v; el.dispatchEvent(new Event('input', { bubbles: true })); }"));
  ASSERT_TRUE(ui.script(R"js(
    window.__listed = [];
    const note = () => {
      for (const el of document.querySelectorAll('[data-entry]'))
        if (!window.__listed.includes(el.dataset.entry)) window.__listed.push(el.dataset.entry);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true });
  )js"));

  write_file(gate, "");
  ASSERT_TRUE(eventually([&] { return j.invoke("vault_list", {{"projectPath", alpha.string()}}).size() == 1; }, 30s));
  // A save of beta's own comes after every answer alpha's save waited for (the button is named so
  // again once the page has alpha's answer too: until then it says it is saving).
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Save entry", 30s)));
  ASSERT_TRUE(ui.wait_until("document.querySelector('[data-entry=BETA_KEY]') !== null", 30s)) << body_text(ui);
  EXPECT_EQ(*ui.script("return window.__listed;"), Json({"BETA_KEY"}));
  EXPECT_EQ(j.invoke("vault_list", {{"projectPath", beta.string()}}).size(), 1u);
  j.screenshot("beta-vault");
}

// In a list longer than its drawn rows, a file staged and unstaged by keyboard moves out of the
// drawn rows: the list scrolls to its new place and the focus follows it there.
TEST(FilesJourneys, AFileStagedByKeyboardInALongListKeepsTheFocusInItsNewPlace) {
  Journey j("git-long-list");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  init_repo(project, true);
  for (int i = 0; i < 300; ++i) write_file(project / fmt::format("f{:03}.txt", i), "scratch\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Git");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_for_named("button", "Stage f000.txt"));
  ASSERT_TRUE(ui.script("document.querySelector('#git-changes .changes-list').scrollTop = 1e6; return true;"));
  auto stage = ui.wait_for_named("button", "Stage f295.txt");
  ASSERT_TRUE(stage) << why(stage) << body_text(ui);
  ASSERT_TRUE(ui.script("document.querySelector('[aria-label=\"Stage f295.txt\"]').focus(); return true;"));
  const auto focused_on = [&](bool staged) {
    return ui.wait_until(fmt::format("document.activeElement?.getAttribute('aria-label')?.startsWith('Diff of f295.txt (') && "
                                     "document.activeElement.dataset.staged === '{}'",
                                     staged),
                         10s);
  };
  ASSERT_TRUE(ui.press({key::Enter}));
  auto staged = focused_on(true);
  EXPECT_TRUE(staged) << why(staged) << " " << *ui.active_name();
  EXPECT_EQ(git(project, {"diff", "--cached", "--name-only"}), "f295.txt");
  j.screenshot("staged");

  ASSERT_TRUE(ui.tab_to("Unstage f295.txt"));
  ASSERT_TRUE(ui.press({key::Enter}));
  auto unstaged = focused_on(false);
  EXPECT_TRUE(unstaged) << why(unstaged) << " " << *ui.active_name();
  EXPECT_EQ(git(project, {"diff", "--cached", "--name-only"}), "");
  j.screenshot("unstaged");
}

// Long memories beside the docked chat on a laptop's window: each reads as lines of words, not a
// column a word wide that fills the list with one memory.
TEST(FilesJourneys, LongMemoriesReadAsLinesBesideTheDockedChatOnALaptopsWindow) {
  Journey j("memories-laptop", 1280, 800);
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  for (int i = 0; i < 3; ++i)
    j.invoke("memory_add", {{"projectPath", project.string()}, {"kind", "decision"}, {"text", fmt::format("Memory {}: inspection reports are synchronised through lib/features/synchronisation/data/repositories/report_sync_repository.dart, which retries five times before it shows a banner", i)}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.set_window_size(1280, 800));
  ASSERT_TRUE(ui.wait_until("innerWidth === 1280", 10s));
  open_panel(j, "demo_app", "Knowledge");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_until("document.querySelectorAll('#memories .text').length > 0", 30s));
  j.screenshot("memories");
  const Json widths = *ui.script("return [document.querySelector('#memories .text').clientWidth, document.querySelector('#memories').clientWidth];");
  EXPECT_GE(widths[0].get<int>() * 2, widths[1].get<int>()) << widths.dump();
}

TEST(FilesJourneys, MemoriesAreAddedSearchedDeletedAndClearedAndDocsAreIndexed) {
  Journey j("knowledge");
  REQUIRE_JOURNEY(j);
  FakeRegistry registry;
  registry.route("/api/packages/http",
                 {200, FakeRegistry::pub_package("http", "1.2.0",
                                                 "A composable, multi-platform, Future-based API for HTTP requests, "
                                                 "with clients for the browser and the Dart VM.")
                           .dump()});
  j.set_env("ZORV_PUB_REGISTRY_URL", registry.base_url());
  const auto project = j.make_project("demo_app");
  write_file(project / "pubspec.lock",
             "packages:\n  http:\n    dependency: \"direct main\"\n    description:\n      name: http\n"
             "    source: hosted\n    version: \"1.2.0\"\nsdks:\n  dart: \">=3.0.0 <4.0.0\"\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Knowledge");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No memories yet.')"));
  for (const char* text : {"We use Riverpod for state management", "Release builds are signed with the upload key"}) {
    ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Memory text"), text));
    ASSERT_TRUE(ui.click(*ui.find_named("button", "Add memory")));
    ASSERT_TRUE(ui.wait_until(fmt::format("document.querySelector('#memories')?.innerText.includes('{}')", text)));
  }
  EXPECT_EQ(j.invoke("memory_count", {{"projectPath", project.string()}}), 2);

  // A delete asks first, naming the memory (the list is read again under the pointer as tasks end);
  // Esc keeps it, and the focus goes back to the Delete pressed.
  const std::string pressed = "Delete memory: Release builds are signed with the upload key";
  ASSERT_TRUE(ui.tab_to(pressed, true));
  ASSERT_TRUE(ui.press({key::Enter}));
  {
    auto asked = ui.wait_for_named("dialog", "Delete this memory?");
    ASSERT_TRUE(asked) << why(asked) << body_text(ui);
    EXPECT_NE(ui.text(*asked)->find("Release builds are signed with the upload key"), std::string::npos);
    ASSERT_TRUE(ui.press({key::Escape}));
    auto back = ui.wait_until(fmt::format("!document.querySelector('[role=dialog]') && document.activeElement?.getAttribute('aria-label') === '{}'", pressed));
    EXPECT_TRUE(back) << why(back) << " " << *ui.active_name();
  }
  EXPECT_EQ(j.invoke("memory_count", {{"projectPath", project.string()}}), 2);

  // Confirmed while another process holds the database, the delete fails: on every frame until the
  // reason shows, and after, the focus is on the Delete pressed, never on the page.
  {
    ASSERT_TRUE(ui.press({key::Enter}));
    ASSERT_TRUE(ui.wait_for_named("dialog", "Delete this memory?"));
    ASSERT_TRUE(ui.tab_to("Delete"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(j.database().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(ui.script("window.focusSeen = []; const pressed = document.activeElement; const look = () => { const a = document.activeElement; "
                          "window.focusSeen.push(a === pressed ? 'Delete' : a === document.body || !a ? 'body' : a.innerText); "
                          "if (!document.querySelector('[role=alert]')) requestAnimationFrame(look); }; requestAnimationFrame(look); return true;"));
    ASSERT_TRUE(ui.press({key::Enter}));
    auto refused = ui.wait_until("[...document.querySelectorAll('[role=alert]')].some((a) => a.innerText.includes('locked'))", 60s);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(refused) << why(refused) << body_text(ui);
    auto kept = ui.wait_until("document.activeElement?.closest('[role=dialog]') && document.activeElement.innerText.trim() === 'Delete'", 10s);
    EXPECT_TRUE(kept) << why(kept) << " " << *ui.active_name();
    auto seen = ui.script("return [...new Set(window.focusSeen)];");
    EXPECT_EQ(*seen, Json::array({"Delete"}));
    j.screenshot("delete-refused");
    ASSERT_TRUE(ui.press({key::Escape}));
  }
  EXPECT_EQ(j.invoke("memory_count", {{"projectPath", project.string()}}), 2);

  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Search memories"), "riverpod state"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Search")));
  auto scored = ui.wait_until("/score 0\\.\\d\\d/.test(document.querySelector('#memories')?.innerText ?? '')");
  ASSERT_TRUE(scored) << why(scored) << body_text(ui);
  EXPECT_TRUE(*ui.script("return document.querySelector('#memories .text').innerText === 'We use Riverpod for state management';"));
  j.screenshot("searched");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Delete memory: We use Riverpod for state management")));
  ASSERT_TRUE(ui.wait_for_named("dialog", "Delete this memory?"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Delete")));
  ASSERT_TRUE(eventually([&] { return j.invoke("memory_count", {{"projectPath", project.string()}}) == 1; }, 10s));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Show all")));

  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Clear all")));
  auto dialog = ui.wait_for_named("dialog", "Clear all 1 memories?");
  ASSERT_TRUE(dialog) << why(dialog) << body_text(ui);
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Clear 1")));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No memories yet.')"));
  EXPECT_EQ(j.invoke("memory_count", {{"projectPath", project.string()}}), 0);

  ASSERT_TRUE(ui.click(*ui.find_named("button", "Index documentation")));
  auto done = ui.wait_until("document.querySelector('.progress')?.innerText.includes('Done.')", 60s);
  ASSERT_TRUE(done) << why(done) << body_text(ui);
  ASSERT_TRUE(ui.wait_until("[...document.querySelectorAll('.counts div')].some((d) => d.innerText.replace(/\\s+/g, ' ').trim() === 'Indexed 1')"));
  EXPECT_EQ(registry.requests(), std::vector<std::string>{"/api/packages/http"});
  j.screenshot("indexed");
  j.expect_accessible("knowledge");
}

// A loopback port that takes connections and never answers: an embeddings request to it waits
// until its own time-out, so a memory search or add stays under way for as long.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("no loopback port");
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::string base_url() const { return fmt::format("http://127.0.0.1:{}", port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A search and an add started in one project that answer after the user switched to another: the
// other project shows none of the first one's memories, and what the user began to write there stays.
TEST(FilesJourneys, MemoryAnswersThatArriveAfterASwitchOfProjectStayOutOfTheOtherProject) {
  Journey j("memory-answer-after-switch");
  REQUIRE_JOURNEY(j);
  const auto alpha = j.make_project("alpha_app");
  const auto beta = j.make_project("beta_app");
  j.invoke("memory_add", {{"projectPath", alpha.string()}, {"kind", "decision"}, {"text", "We use Riverpod for state"}});
  j.configure_provider();
  SilentServer silent;
  j.invoke("set_setting", {{"key", "ai.base_url"}, {"value", silent.base_url()}});
  j.invoke("import_project", {{"path", alpha.string()}});
  const std::string idb = j.invoke("import_project", {{"path", beta.string()}})["id"];

  j.start();
  auto& ui = j.ui();
  open_panel(j, "alpha_app", "Knowledge");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.wait_until("document.querySelector('#memories')?.innerText.includes('We use Riverpod for state')"));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Memory text"), "Alpha signs with the upload key"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Add memory")));
  ASSERT_TRUE(ui.type(*ui.find("#memory-query"), "riverpod state"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Search")));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('Searching…')"));

  ASSERT_TRUE(pick_project(ui, idb));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + idb + "/knowledge') && "
                            "document.body.innerText.includes('No memories yet.')"));
  ASSERT_TRUE(ui.script("const el = document.getElementById('memory-text'); el.value = 'Beta half-written'; "
                        "el.dispatchEvent(new Event('input', { bubbles: true }));"));
  ASSERT_TRUE(ui.script(R"js(
    window.__shown = [];
    const note = () => {
      const t = document.querySelector('.results')?.innerText.trim();
      if (t && !window.__shown.includes(t)) window.__shown.push(t);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  )js"));

  // Both answer once the embeddings request has given up.
  auto over = ui.wait_until("!document.body.innerText.includes('Searching…') && !document.body.innerText.includes('Adding…')", 120s);
  ASSERT_TRUE(over) << why(over) << body_text(ui);
  EXPECT_EQ(j.invoke("memory_count", {{"projectPath", alpha.string()}}), 2);
  EXPECT_EQ(*ui.script("return document.getElementById('memory-text').value;"), "Beta half-written");
  EXPECT_EQ(*ui.script("return window.__shown;"), Json::array());
  EXPECT_NE(body_text(ui).find("No memories yet."), std::string::npos) << body_text(ui);
  j.screenshot("beta-after-alpha-answers");
}

TEST(FilesJourneys, PackagesTheRegistryGaveNothingForAreSaidAndIndexingAgainFetchesThem) {
  Journey j("knowledge-missing-docs");
  REQUIRE_JOURNEY(j);
  FakeRegistry registry;
  const std::string about = "A composable, multi-platform, Future-based API for HTTP requests, with clients for the browser and the Dart VM.";
  registry.route("/api/packages/http", {200, FakeRegistry::pub_package("http", "1.2.0", about).dump()});
  j.set_env("ZORV_PUB_REGISTRY_URL", registry.base_url());
  const auto project = j.make_project("demo_app");
  std::string lock = "packages:\n";
  for (const char* name : {"http", "late_pkg"})
    lock += fmt::format("  {0}:\n    dependency: \"direct main\"\n    description:\n      name: {0}\n    source: hosted\n    version: \"1.2.0\"\n", name);
  write_file(project / "pubspec.lock", lock + "sdks:\n  dart: \">=3.0.0 <4.0.0\"\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Knowledge");
  if (::testing::Test::HasFatalFailure()) return;
  // late_pkg is unknown to the registry (404): the run ends, and the panel says what is missing.
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Index documentation")));
  auto said = ui.wait_for_named("status", "1 of 2 pinned packages has no documentation: the registry did not answer, or has none for that version. Indexing again tries again.", 60s);
  ASSERT_TRUE(said) << why(said) << body_text(ui);
  j.screenshot("one-missing");

  registry.route("/api/packages/late_pkg", {200, FakeRegistry::pub_package("late_pkg", "1.2.0", about).dump()});
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Index again")));
  auto all = ui.wait_until("[...document.querySelectorAll('.counts div')].some((d) => d.innerText.replace(/\\s+/g, ' ').trim() === 'Indexed 2') && "
                           "!document.body.innerText.includes('no documentation')", 60s);
  ASSERT_TRUE(all) << why(all) << body_text(ui);
}

TEST(FilesJourneys, AnIndexRunLeftForAnotherPanelShowsItsProgressAndCountsOnReturn) {
  Journey j("knowledge-leave-run");
  REQUIRE_JOURNEY(j);
  FakeRegistry registry;
  const std::string about = "A composable, multi-platform, Future-based API for HTTP requests, with clients for the browser and the Dart VM.";
  registry.route("/api/packages/http", {200, FakeRegistry::pub_package("http", "1.2.0", about).dump()});
  registry.route("/api/packages/dio", {200, FakeRegistry::pub_package("dio", "1.2.0", about).dump()});
  registry.route("/api/packages/intl", {200, FakeRegistry::pub_package("intl", "1.2.0", about).dump(), "application/json", 8s});
  j.set_env("ZORV_PUB_REGISTRY_URL", registry.base_url());
  const auto project = j.make_project("demo_app");
  std::string lock = "packages:\n";
  for (const char* name : {"http", "dio", "intl"})
    lock += fmt::format("  {0}:\n    dependency: \"direct main\"\n    description:\n      name: {0}\n    source: hosted\n    version: \"1.2.0\"\n", name);
  write_file(project / "pubspec.lock", lock + "sdks:\n  dart: \">=3.0.0 <4.0.0\"\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Knowledge");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Index documentation")));
  // intl's answer takes 8 s; on a starved machine the run may be over before the panel is left.
  auto fetching = ui.wait_until("/Fetching intl|Done\\./.test(document.querySelector('.progress')?.innerText ?? '')", 60s);
  ASSERT_TRUE(fetching) << why(fetching) << body_text(ui);

  // Files, and back while intl is fetched: the panel shows the run, not a registry that did not answer.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Files")));
  ASSERT_TRUE(ui.wait_for_named("heading", "Files"));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Knowledge")));
  ASSERT_TRUE(ui.wait_for_named("heading", "Knowledge"));
  auto shown = ui.wait_until("/Fetching intl|Done\\./.test(document.querySelector('.progress')?.innerText ?? '')", 30s);
  ASSERT_TRUE(shown) << why(shown) << body_text(ui);
  j.screenshot("back-during-run");
  EXPECT_EQ(body_text(ui).find("no documentation"), std::string::npos) << body_text(ui);

  // The run's end shows its counts in the panel opened again.
  auto counted = ui.wait_until("[...document.querySelectorAll('.counts div')].some((d) => d.innerText.replace(/\\s+/g, ' ').trim() === 'Indexed 3') && "
                               "document.querySelector('.progress')?.innerText.includes('Done.')", 60s);
  ASSERT_TRUE(counted) << why(counted) << body_text(ui);
  EXPECT_EQ(body_text(ui).find("no documentation"), std::string::npos) << body_text(ui);
  EXPECT_EQ(registry.requests().size(), 3u);
}

TEST(FilesJourneys, IndexingOneProjectsDocsShowsNothingOfItInAnotherProject) {
  Journey j("knowledge-switch-project");
  REQUIRE_JOURNEY(j);
  FakeRegistry registry;
  registry.route("/api/packages/http",
                 {200, FakeRegistry::pub_package("http", "1.2.0",
                                                 "A composable, multi-platform, Future-based API for HTTP requests, "
                                                 "with clients for the browser and the Dart VM.")
                           .dump(),
                  "application/json", 3s});
  j.set_env("ZORV_PUB_REGISTRY_URL", registry.base_url());
  const auto a = j.make_project("app_a");
  const auto b = j.make_project("app_b");
  write_file(a / "pubspec.lock",
             "packages:\n  http:\n    dependency: \"direct main\"\n    description:\n      name: http\n"
             "    source: hosted\n    version: \"1.2.0\"\nsdks:\n  dart: \">=3.0.0 <4.0.0\"\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", a.string()}});
  const std::string idb = j.invoke("import_project", {{"path", b.string()}})["id"];

  j.start();
  auto& ui = j.ui();
  open_panel(j, "app_a", "Knowledge");
  if (::testing::Test::HasFatalFailure()) return;
  const std::string counts = "[...document.querySelectorAll('.counts div')].map((d) => d.innerText.replace(/\\s+/g, ' ').trim()).join('|')";
  ASSERT_TRUE(ui.wait_until(counts + " === 'Pinned packages 0|Indexed 0|Chunks 0'"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Index documentation")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('[aria-busy=true]') !== null"));

  // app_b while app_a's documentation is fetched: app_b's counts, and none of app_a's progress.
  ASSERT_TRUE(pick_project(ui, idb));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/" + idb + "/knowledge')"));
  auto own = ui.wait_until(counts + " === 'Pinned packages 0|Indexed 0|Chunks 0'");
  ASSERT_TRUE(own) << why(own) << body_text(ui);
  auto finished = ui.wait_until("document.querySelector('[aria-busy=true]') === null", 60s);
  ASSERT_TRUE(finished) << why(finished) << body_text(ui);
  ASSERT_TRUE(eventually([&] { return j.invoke("docs_status", {{"projectPath", a.string()}})["indexed"] == 1; }, 10s))
      << j.invoke("docs_status", {{"projectPath", a.string()}}) << body_text(ui);
  j.screenshot("other-project-after-indexing");
  EXPECT_EQ(*ui.script("return " + counts + ";"), "Pinned packages 0|Indexed 0|Chunks 0") << body_text(ui);
  EXPECT_EQ(*ui.script("return document.querySelector('.progress') === null;"), true) << body_text(ui);
}

// A file changed by another program while the window was elsewhere shows as it is now once the
// window has the focus again; the tree shows a file made meanwhile.
TEST(FilesJourneys, FilesChangedOutsideShowWhenTheWindowHasTheFocusAgain) {
  Journey j("files-window-focus");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.start();
  auto& ui = j.ui();
  open_panel(j, "demo_app", "Files");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "lib")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("treeitem", "main.dart")));
  const std::string editor = "document.querySelector('.files .cm-content')?.innerText";
  ASSERT_TRUE(ui.wait_until(editor + ".includes('void main')"));
  write_file(project / "lib" / "main.dart", "void main() => runApp(const ShopApp());\n");
  write_file(project / "lib" / "shop_app.dart", "class ShopApp {}\n");
  ASSERT_TRUE(ui.script("window.dispatchEvent(new FocusEvent('focus'));"));
  auto reread = ui.wait_until(editor + ".includes('ShopApp')", 10s);
  EXPECT_TRUE(reread) << why(reread) << *ui.script("return " + editor + ";");
  EXPECT_TRUE(ui.wait_for_named("treeitem", "shop_app.dart", 10s));
}

}  // namespace
}  // namespace zorv::testing
