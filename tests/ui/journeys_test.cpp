// The UI as a user meets it: the real program (its test build) in a window under Xvfb, driven
// through WebKitWebDriver, against the loopback model provider. Screenshots of every journey land
// in build/ui-journeys/.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <fmt/format.h>

#include <fstream>
#include <thread>

#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;



// A reply whose text arrives in pieces, each after a pause, so the page shows it growing.
FakeReply slow_reply(const std::vector<std::string>& pieces, std::chrono::milliseconds pause) {
  // Each piece becomes one streamed text chunk, and the end-of-stream marker follows the last one.
  // For example, two pieces give three chunks: text, text, end.
  std::vector<std::string> chunks;
  for (const auto& p : pieces) chunks.push_back(openai_text(p));
  chunks.emplace_back(kSseDone);
  FakeReply r = FakeReply::sse(chunks);
  // The pause goes between chunks so the page can draw the text in stages. The task journey passes
  // 0 ms and sets paced instead, so its chunks wait for release() rather than a clock.
  r.chunk_delay = pause;
  return r;
}

// Clicks the control once the state offers it and the view has settled: a click the driver could not
// deliver (the control not there yet, drawn again meanwhile, or covered while the view scrolls) is
// tried again until it lands or 30 s have passed.
Status click_named(WebDriverSession& ui, std::string_view role, std::string_view name) {
  // The deadline is fixed once, before the first try. Every retry counts against the same 30 s, so
  // the wait is bounded however often the click fails.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    // The control is looked up again on each pass. After the view redraws, an element found
    // earlier would only fail again.
    auto el = ui.find_named(role, name);
    // A failed lookup is turned into a failed Status that carries the lookup's error. The caller
    // then sees why the control never appeared, not just that the click failed.
    Status clicked = el ? ui.click(*el) : Status(std::unexpected(el.error()));
    // Success returns at once. Past the deadline, the last failure is returned, so the assertion
    // message shows the most recent reason.
    if (clicked || std::chrono::steady_clock::now() > deadline) return clicked;
    // With 100 ms between tries, a control that never comes is tried about 300 times before giving
    // up.
    std::this_thread::sleep_for(100ms);
  }
}

// Records every distinct text the first agent reply shows, from the moment it is installed.
constexpr const char* kWatchReply = R"js(
window.__seen = [];
const record = () => {
  const el = document.querySelector('.block[data-kind="text"] .md');
  const t = el ? el.textContent.trim() : '';
  if (t && window.__seen[window.__seen.length - 1] !== t) window.__seen.push(t);
};
new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });
)js";

TEST(Journeys, ImportOpenAndRemoveAProjectThroughTheFolderDialog) {
  Journey j("import-open-remove");
  REQUIRE_JOURNEY(j);
  // The project folder is made before the program starts, so the import dialog finds it on disk.
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  // The projects folder is set to the project folder itself. The dialog then opens inside
  // demo_app, and Alt+O takes exactly that folder.
  j.invoke("set_setting", {{"key", "projects.base_dir"}, {"value", project.string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.wait_for_named("heading", "Projects"));
  ASSERT_TRUE(ui.wait_for_named("button", "Import project…"));
  j.screenshot("no-projects");

  // The folder dialog opens at the projects folder; Alt+O takes the folder it shows.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Import project…")));
  // The folder dialog is a native window outside the page, so WebDriver cannot reach it. The keys
  // go to it through the X server by its title.
  ASSERT_TRUE(j.send_keys_to_window("Import a project folder", "alt+o"));
  // The Open button exists only once the import has been recorded. It is kept here and clicked
  // further down.
  auto open = ui.wait_for_named("button", "Open demo_app");
  ASSERT_TRUE(open) << why(open);
  // The first project row's text must carry the full path, the project kind and the never-opened
  // note.
  auto row = ui.script("return document.querySelector('.project').innerText;");
  ASSERT_TRUE(row);
  EXPECT_NE(row->get<std::string>().find(project.string()), std::string::npos) << *row;
  EXPECT_NE(row->get<std::string>().find("flutter"), std::string::npos) << *row;
  EXPECT_NE(row->get<std::string>().find("never opened"), std::string::npos) << *row;
  j.screenshot("imported");
  j.expect_accessible("projects");

  ASSERT_TRUE(ui.click(*open));
  // The pattern matches a route of the form #/project/<id>/chat. Focus on the view title shows
  // that the navigation moved focus to the new view.
  ASSERT_TRUE(ui.wait_until("/^#\\/project\\/[^/]+\\/chat$/.test(location.hash) && document.activeElement?.id === 'view-title'"));
  ASSERT_TRUE(ui.wait_for_named("textbox", "Message the agent"));
  // The switcher's selected option names the project now open.
  auto switcher = ui.script("const s = document.getElementById('project-switcher'); return s.options[s.selectedIndex].text;");
  EXPECT_EQ(*switcher, "demo_app");
  j.screenshot("opened");
  j.expect_accessible("chat");

  ASSERT_TRUE(ui.click(*ui.find_named("link", "Projects")));
  // The row must first show the visit, so that Remove acts on a list that reflects the opening.
  ASSERT_TRUE(ui.wait_until("!document.querySelector('.project')?.innerText.includes('never opened')"));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Remove demo_app")));
  auto dialog = ui.wait_for_named("dialog", "Remove demo_app?");
  ASSERT_TRUE(dialog) << why(dialog);
  auto says = ui.text(*dialog);
  EXPECT_NE(says->find("Its chats stay saved"), std::string::npos) << *says;
  j.screenshot("remove-confirmation");
  j.expect_accessible("remove dialog");
  // While another process holds the database, the removal fails: the dialog stays with the reason.
  {
    // A second connection to the same SQLite file takes an exclusive lock. The program's removal
    // then cannot write.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(j.database().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(ui.click(*ui.find_named("button", "Remove")));
    // Up to 60 s is allowed for the refusal. Its alert must sit inside the dialog and name the
    // lock.
    auto refused = ui.wait_until("document.querySelector('[role=dialog] [role=alert]')?.innerText.includes('locked')", 60s);
    // The lock is released before the assertion below. A failed assertion returns early and would
    // otherwise leave the database locked.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(refused) << why(refused);
  }
  j.screenshot("remove-refused");
  // The dialog stayed open after the refusal, so the same Remove button is pressed again, now
  // without the lock.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Remove")));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No projects yet')"));
  // The program's database is read directly here. This proves the removal was stored and is not
  // only gone from the page.
  EXPECT_EQ(j.invoke("list_projects"), Json::array());
  j.screenshot("removed");
}

TEST(Journeys, SettingsKeepTheKeyMaskedListModelsAndStoreTheReasoningLevel) {
  Journey j("settings");
  REQUIRE_JOURNEY(j);
  // The first queued reply answers the model listing. It names o3-mini twice, so the page must
  // show two distinct models, not three.
  j.provider().push(FakeReply::json(200, {{"data", {{{"id", "o3-mini"}}, {{"id", "deepseek-chat"}}, {{"id", "o3-mini"}}}}}));
  // The second queued reply is a refusal. It is used by the second press of Load models further
  // down.
  j.provider().push(FakeReply::json(401, {{"error", {{"message", "bad key"}}}}));
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Settings")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'view-title'"));
  // The provider field holds its stored default once the form has loaded. Waiting for it keeps the
  // edits from being overwritten by a late load.
  ASSERT_TRUE(ui.wait_until("document.getElementById('provider')?.value === 'zorv'"));

  const std::string key = "sk-journey-3f9a77c1d2";
  auto provider = ui.find_named("combobox", "Provider");
  ASSERT_TRUE(ui.click(*provider));
  ASSERT_TRUE(ui.click(*ui.find("#provider option[value=custom]")));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Base URL"), j.provider().base_url()));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "API key"), key));
  // Clicking another field takes focus from the key field. That is when the key must stop being
  // shown.
  ASSERT_TRUE(ui.click(*ui.find_named("textbox", "Model")));  // the key field loses focus

  // The check is true if any input's value or the visible page text contains the key. It runs
  // while the key field is unfocused and must stay false.
  const std::string key_shown = "[...document.querySelectorAll('input')].some((i) => i.value.includes('" + key +
                                "')) || document.body.innerText.includes('" + key + "')";
  EXPECT_EQ(*ui.script("return " + key_shown + ";"), false);
  EXPECT_EQ(*ui.text(*ui.find("#api-key-state")), "set");
  // While the key field has focus, it holds the real key, so the user can see or edit it.
  ASSERT_TRUE(ui.click(*ui.find_named("textbox", "API key")));
  EXPECT_EQ(*ui.script("return document.getElementById('api-key').value;"), key);
  ASSERT_TRUE(ui.click(*ui.find_named("textbox", "Model")));
  EXPECT_EQ(*ui.script("return " + key_shown + ";"), false);

  ASSERT_TRUE(ui.click(*ui.find_named("button", "Load models")));
  // The label counts distinct models. The three listed ids minus one duplicate give the 2 in the
  // name.
  auto models = ui.wait_for_named("combobox", "Models of this provider (2)");
  ASSERT_TRUE(models) << why(models);
  // Duplicates are dropped and the rest sorted: deepseek-chat comes before o3-mini.
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('#model-list option:not([disabled])')].map((o) => o.value);"),
            Json({"deepseek-chat", "o3-mini"}));
  // The listing went to the base URL typed in and carried the key as a bearer token, even though
  // nothing has been saved yet.
  EXPECT_EQ(j.provider().requests().at(0).path, "/models");
  EXPECT_EQ(j.provider().requests().at(0).header("authorization"), "Bearer " + key);
  ASSERT_TRUE(ui.click(*models));
  ASSERT_TRUE(ui.click(*ui.find("#model-list option[value='o3-mini']")));
  // Choosing o3-mini offers three reasoning levels, and medium is preselected.
  ASSERT_TRUE(ui.wait_until("[...document.querySelectorAll('#reasoning option')].map((o) => o.value).join() === 'low,medium,high'"));
  EXPECT_EQ(*ui.script("return document.getElementById('reasoning').value;"), "medium");
  ASSERT_TRUE(ui.click(*ui.find("#reasoning")));
  ASSERT_TRUE(ui.click(*ui.find("#reasoning option[value=high]")));
  j.screenshot("configured");

  ASSERT_TRUE(ui.click(*ui.find_named("button", "Save")));
  ASSERT_TRUE(ui.wait_for_named("status", "Saved."));
  // Each setting is read back from the database, not the page. The key is stored both as the
  // current key and under the custom provider.
  EXPECT_EQ(j.setting("ai.reasoning"), "high");
  EXPECT_EQ(j.setting("ai.model"), "o3-mini");
  EXPECT_EQ(j.setting("ai.provider"), "custom");
  EXPECT_EQ(j.setting("ai.api_key"), key);
  EXPECT_EQ(j.setting("ai.key.custom"), key);
  EXPECT_EQ(j.setting("ai.base_url"), j.provider().base_url());

  // The provider refusing the key: its message by the button.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Load models")));
  // The second press of Load models uses the queued 401 reply. The alert names the status and the
  // path that was requested.
  auto refused = ui.wait_for_named("alert", "Provider returned 401 Unauthorized for /models");
  ASSERT_TRUE(refused) << why(refused) << *ui.script("return document.body.innerText;");
  j.screenshot("refused");
  j.expect_accessible("settings");

  // Read back after a restart: the key is set, and still not in the page.
  j.stop();
  // The restart uses the same data folder, so the page must load the saved provider, key state and
  // reasoning level.
  j.start();
  ASSERT_TRUE(j.ui().click(*j.ui().wait_for_named("link", "Settings")));
  ASSERT_TRUE(j.ui().wait_until("document.getElementById('provider')?.value === 'custom'"));
  EXPECT_EQ(*j.ui().text(*j.ui().find("#api-key-state")), "set");
  EXPECT_EQ(*j.ui().script("return " + key_shown + ";"), false);
  EXPECT_EQ(*j.ui().script("return document.getElementById('reasoning').value;"), "high");

  // The doctor lists the seven checks of this machine.
  ASSERT_TRUE(j.ui().click(*j.ui().find_named("link", "Doctor")));
  ASSERT_TRUE(j.ui().click(*j.ui().wait_for_named("button", "Run checks")));
  // The wait ends as soon as at least one row exists, because the row count is truthy from 1
  // upward. The next check then expects the seven check names in order.
  auto rows = j.ui().wait_until("document.querySelectorAll('.checks tbody tr').length", 60s);
  ASSERT_TRUE(rows) << why(rows);
  EXPECT_EQ(*j.ui().script("return [...document.querySelectorAll('.checks tbody th')].map((th) => th.innerText);"),
            Json({"Git", "Flutter SDK", "Android SDK", "ADB (platform-tools)", "Android Emulator", "Java JDK", "Node.js"}));
  j.screenshot("doctor");
  j.expect_accessible("doctor");
}

TEST(Journeys, TheDockedChatDropsItsProviderNoticeOnceTheSettingsAreSaved) {
  Journey j("dock-provider-notice");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  // No provider is configured in this journey. Because of that, the program opens on set-up and
  // the chat shows the notice.
  j.invoke("import_project", {{"path", project.string()}});
  j.start();
  auto& ui = j.ui();
  // Set-up left for later: the chat says what is missing.
  ASSERT_TRUE(ui.wait_until("location.hash === '#/setup'"));
  // Set-up is skipped by setting the route directly to the project list.
  ASSERT_TRUE(ui.script("location.hash = '#/projects';"));
  ASSERT_TRUE(click_named(ui, "button", "Open demo_app"));
  const std::string notice = "No model provider is set up yet";
  ASSERT_TRUE(ui.wait_until("document.querySelector('.conversation')?.innerText.includes('" + notice + "')"));
  ASSERT_TRUE(click_named(ui, "button", "Open Settings"));
  ASSERT_TRUE(ui.wait_until("document.getElementById('provider')?.value === 'zorv'"));
  // The chat dock may be hidden in the Settings view. It is toggled open only when its
  // conversation is absent.
  if (!*ui.script("return !!document.querySelector('#dock .conversation');")) {
    ASSERT_TRUE(click_named(ui, "button", "Show the chat (Ctrl+L)"));
  }
  ASSERT_TRUE(ui.wait_until("document.querySelector('#dock .conversation')?.innerText.includes('" + notice + "')"));

  ASSERT_TRUE(click_named(ui, "combobox", "Provider"));
  ASSERT_TRUE(ui.click(*ui.find("#provider option[value=custom]")));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Base URL"), j.provider().base_url()));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "API key"), "sk-journey"));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Model"), "deepseek-chat"));
  // Listening starts just before Save, so only what the save announces is recorded.
  j.listen_as_screen_reader();
  ASSERT_TRUE(click_named(ui, "button", "Save"));
  ASSERT_TRUE(ui.wait_for_named("status", "Saved."));
  // Heard as well as shown.
  auto heard = ui.wait_until("window.__heard.includes('Saved.')", 30s);
  EXPECT_TRUE(heard) << j.heard().dump(1);
  // The dock conversation must still exist. Otherwise a closed dock would pass for the notice
  // having gone.
  auto gone = ui.wait_until("document.querySelector('#dock .conversation') && !document.querySelector('#dock .conversation').innerText.includes('" + notice + "')", 30s);
  EXPECT_TRUE(gone) << *ui.script("return document.querySelector('#dock').innerText;");
  j.screenshot("saved");
}

TEST(Journeys, ATaskStreamsAsksForApprovalCompletesAndItsChatSurvivesARestart) {
  Journey j("task");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  // The tool call text is embedded in the streamed reply, so the program must parse it out of the
  // running text.
  const std::string write = call("write_to_file", {{"path", "hello.txt"}, {"content", "Hello from the agent"}});
  // Five chunks in all: three text pieces, the tool call and the end marker. With paced set, each
  // one waits for a release.
  FakeReply paced = slow_reply({"I will ", "write the ", "greeting file.\n\n", write}, 0ms);
  paced.paced = true;
  // Two replies are queued: the streamed one, and a completion that answers the request made after
  // approval.
  j.provider().push({std::move(paced), complete("Created hello.txt")});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt) << why(prompt);
  j.screenshot("opened");
  // The watcher is installed before sending, so the first piece of text is caught.
  ASSERT_TRUE(ui.script(kWatchReply));
  ASSERT_TRUE(ui.type(*prompt, "Write a greeting into hello.txt"));
  ASSERT_TRUE(click_named(ui, "button", "Send"));
  j.screenshot("sent");

  // Each piece of the reply goes out once the page shows the text so far.
  for (const std::string shown : {"I will", "I will write the", "I will write the greeting file."}) {
    j.provider().release();
    auto on_screen = ui.wait_until("window.__seen.at(-1) === " + Json(shown).dump(), 30s);
    ASSERT_TRUE(on_screen) << why(on_screen) << *ui.script("return window.__seen;");
  }
  // After the three text pieces, two chunks remain: 5 − 3 = 2.
  j.provider().release(2);  // the tool call and the end of the stream

  auto approve = ui.wait_for_named("button", "Approve", 30s);
  ASSERT_TRUE(approve) << why(approve) << *ui.script("return document.body.innerText;");
  auto seen = ui.script("return window.__seen;");
  // At least two distinct texts were seen, so the reply grew on screen and did not appear whole.
  ASSERT_TRUE(seen && seen->size() >= 2) << *seen;  // the reply grew on screen before it was whole
  EXPECT_EQ(seen->back(), "I will write the greeting file.");
  EXPECT_EQ(seen->front(), "I will") << *seen;
  auto strip = ui.text(*ui.find(".status-strip"));
  EXPECT_NE(strip->find("Agent working in demo_app: Write a greeting into hello.txt"), std::string::npos) << *strip;
  // The write waits for approval, so the file must not exist yet.
  EXPECT_FALSE(std::filesystem::exists(project / "hello.txt"));
  j.screenshot("awaiting-approval");
  j.expect_accessible("approval");

  ASSERT_TRUE(ui.click(*approve));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('Created hello.txt')"));
  EXPECT_EQ(read_file(project / "hello.txt"), "Hello from the agent");
  ASSERT_TRUE(ui.wait_until("document.querySelector('.status-strip').innerText.includes('Nothing running')"));
  j.screenshot("completed");

  // Exactly one chat was made for the project, and its id is used below.
  const Json chats = j.invoke("chats_list", {{"projectPath", project.string()}});
  ASSERT_EQ(chats.size(), 1u) << chats;
  // The last save follows the task's end within a second.
  const auto saved_whole = [&] {
    const Json c = j.invoke("chat_get", {{"id", chats[0]["id"]}});
    // The blocks are stored as one JSON string. A substring test is enough to find the completion
    // block.
    return c.is_object() && c["blocks"].get<std::string>().find("\"kind\":\"completion\"") != std::string::npos;
  };
  // The list can show the chat before its final save lands, so the completion is polled for.
  ASSERT_TRUE(eventually(saved_whole, 30s));
  EXPECT_EQ(chats[0]["title"], "Write a greeting into hello.txt");
  ASSERT_TRUE(ui.wait_until("location.hash.endsWith('/chat/" + chats[0]["id"].get<std::string>() + "')"));

  // A restart comes back to the same chat.
  j.stop();
  j.start();
  // After the restart, the program reopens the chat it last showed.
  ASSERT_TRUE(j.ui().wait_until("location.hash.endsWith('/chat/" + chats[0]["id"].get<std::string>() + "')"));
  ASSERT_TRUE(j.ui().wait_for_named("heading", "Task complete"));
  auto shown = j.ui().script("return document.querySelector('.messages').innerText;");
  for (const char* part : {"Write a greeting into hello.txt", "I will write the greeting file.", "write_to_file", "Approved",
                           "Created hello.txt"})
    EXPECT_NE(shown->get<std::string>().find(part), std::string::npos) << part << " in\n" << *shown;
  j.screenshot("after-restart");
}

TEST(Journeys, ARunCutByClosingTheProgramKeepsWhatItShowedAndSaysItEnded) {
  Journey j("closed-mid-run");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  // The three pieces arrive 200 ms apart. The stall then keeps the reply from finishing, so the
  // program is closed while it still streams.
  FakeReply endless = slow_reply({"Reading ", "the project ", "first."}, 200ms);
  endless.stall = 120s;
  j.provider().push(std::move(endless));

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.type(*ui.wait_for_named("textbox", "Message the agent"), "Read the project"));
  ASSERT_TRUE(click_named(ui, "button", "Send"));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.messages').innerText.includes('Reading the project first.')", 30s));
  // The reply is still streaming; what it showed reaches the database before the program closes.
  const std::string project_path = project.string();
  // The chat is looked up in the database. The test passes only once the streamed text has been
  // saved there.
  const auto saved_reply = [&] {
    const Json list = j.invoke("chats_list", {{"projectPath", project_path}});
    if (list.size() != 1) return false;
    const Json c = j.invoke("chat_get", {{"id", list[0]["id"]}});
    return c.is_object() && c["blocks"].get<std::string>().find("Reading the project first.") != std::string::npos;
  };
  ASSERT_TRUE(eventually(saved_reply, 30s));
  // The program is ended while the task is still running.
  j.stop();

  j.start();
  // On the next start, the unfinished run shows a stopped block saying it ended with the app.
  auto ended = j.ui().wait_until("document.querySelector('.block[data-kind=stopped]')?.innerText.includes('Ended with the app.')", 30s);
  ASSERT_TRUE(ended) << why(ended) << *j.ui().script("return document.body.innerText;");
  const auto shown = j.ui().script("return [...document.querySelectorAll('.messages .block')].map((b) => b.dataset.kind + ': ' + b.innerText.trim());");
  // Exactly three blocks, in order: the prompt, the partial text and the stopped notice. No error
  // block and no lost text.
  EXPECT_EQ(*shown, Json({"user: You:\nRead the project", "text: Reading the project first.", "stopped: Ended with the app."})) << *shown;
  EXPECT_TRUE(j.ui().wait_until("document.querySelector('.status-strip').innerText.includes('Nothing running')"));
  j.screenshot("after-restart");
}

TEST(Journeys, LongUnbrokenWordsWrapInsideTheConversation) {
  Journey j("long-words");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  // The 600-character word is far wider than any conversation column.
  const std::string url = "https://example.com/" + std::string(600, 'x');
  // One reply tests several places a long word can appear: plain text (400 characters), inline
  // code (300), a table cell (300) and the completion's result (300).
  j.provider().push(reply("The hash is " + std::string(400, 'f') + " and `" + std::string(300, 'z') + "`.\n\n| file | note |\n|---|---|\n| " +
                          std::string(300, 'p') + " | ok |\n\n" +
                          call("attempt_completion", {{"result", "Wrote " + std::string(300, 'w')}})));

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  // Put in at once: typed key by key, 600 characters can outlast the driver's wait on a busy machine.
  ASSERT_TRUE(ui.wait_for_named("textbox", "Message the agent"));
  // The value is set in one step and an input event is raised. The page's listeners then see the
  // text as if it had been typed.
  ASSERT_TRUE(ui.script("const el = document.getElementById('prompt'); el.value = arguments[0]; "
                        "el.dispatchEvent(new Event('input', { bubbles: true }));",
                        Json::array({"Open " + url})));
  ASSERT_TRUE(click_named(ui, "button", "Send"));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  // Every block fits the width of the conversation: none runs out of sight to the right.
  auto wide = ui.wait_until(
      "(() => { const box = document.querySelector('.messages').getBoundingClientRect();"
      " const blocks = [...document.querySelectorAll('.messages .block')];"
      " const scrolls = (e, b) => { for (let p = e.parentElement; p && p !== b; p = p.parentElement) if (getComputedStyle(p).overflowX !== 'visible') return p.getBoundingClientRect().right <= box.right + 1; return false; };"
      " return blocks.length === 3 && blocks.every((b) => [b, ...b.querySelectorAll('*')].every((e) => e.getBoundingClientRect().right <= box.right + 1 || scrolls(e, b))); })()",
      30s);
  // On failure, the first five elements that stick out are listed, each with its right edge and
  // the box's.
  EXPECT_TRUE(wide) << *ui.script(
      "const box = document.querySelector('.messages').getBoundingClientRect();"
      "return [...document.querySelectorAll('.messages .block *')].filter((e) => e.getBoundingClientRect().right > box.right + 1)"
      ".slice(0, 5).map((e) => e.tagName + '.' + e.className + ' ' + Math.round(e.getBoundingClientRect().right) + ' > ' + Math.round(box.right));");
  j.screenshot("wrapped");
}

TEST(Journeys, ARequestTheProviderRefusedGoesBackIntoTheComposerToSendAgain) {
  Journey j("resend-after-failure");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  // The first request is refused with 401. The second, made after resending, completes.
  j.provider().push({FakeReply::json(401, {{"error", {{"message", "Incorrect API key provided"}}}}), complete("Fixed the build")});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(ui.type(*prompt, "Fix the build"));
  ASSERT_TRUE(click_named(ui, "button", "Send"));
  auto failed = ui.wait_until("document.querySelector('.block[data-kind=error]')?.innerText.includes('Incorrect API key provided')", 30s);
  ASSERT_TRUE(failed) << why(failed);
  // The failed prompt has left the composer, which is empty until it is put back.
  EXPECT_EQ(*ui.script("return document.getElementById('prompt').value;"), "");
  // Something else written meanwhile stays; the request comes after it, and the composer has the focus.
  ASSERT_TRUE(ui.type(*ui.find("#prompt"), "Then run the tests."));
  ASSERT_TRUE(click_named(ui, "button", "Edit and resend"));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'prompt'"));
  // The text typed meanwhile stays first. The failed request follows it after a blank line.
  EXPECT_EQ(*ui.script("return document.getElementById('prompt').value;"), "Then run the tests.\n\nFix the build");
  j.screenshot("put-back");
  // Ctrl+Enter sends from the composer without using the mouse.
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  // The request body is JSON, so the blank line between the two texts appears there as escaped
  // newlines.
  EXPECT_NE(j.provider().requests().at(1).body.find("Then run the tests.\\n\\nFix the build"), std::string::npos) << j.provider().requests().at(1).body;
}

// A small file system of its own over a folder (it takes the right to mount, which a root test run
// has), unmounted when done.
class SmallDisk {
 public:
  // The folder is created first so there is something to mount on. Without the right to mount, the
  // mount fails, mounted_ stays false and nothing is undone later.
  explicit SmallDisk(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    // A 1 MiB tmpfs keeps the space small enough to fill in moments.
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallDisk() {
    // A detached unmount succeeds even while the program still holds the database file open.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Takes every free byte.
  void fill() {
    // Writing continues in 4096-byte blocks, each flushed, until a write or flush fails. That
    // failure marks the file system as full.
    std::ofstream out(folder_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  // Removing the filler returns all the space it took.
  void free() { std::filesystem::remove(folder_ / "filler"); }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

TEST(Journeys, AChatThatCannotBeSavedOnAFullDiskSaysWhyAndIsStoredOnceThereIsRoom) {
  Journey j("full-disk");
  REQUIRE_JOURNEY(j);
  // The small file system is mounted over the database's folder before any command runs, so the
  // database is created on it.
  SmallDisk disk(j.database().parent_path());
  if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  // A single completion reply is enough: the task ends at once, and only the save can fail.
  j.provider().push({complete("Created hello.txt")});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt) << why(prompt);
  // The disk is filled after the chat opens but before sending, so it is the chat's save that
  // meets the full disk.
  disk.fill();
  ASSERT_TRUE(ui.type(*prompt, "Write a greeting into hello.txt"));
  ASSERT_TRUE(click_named(ui, "button", "Send"));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  auto said = ui.wait_for_named(
      "alert", "The chat could not be saved: database error: database or disk is full. It is tried again every few seconds.", 30s);
  ASSERT_TRUE(said) << why(said) << *ui.script("return document.body.innerText;");
  j.screenshot("not-saved");
  // The failed save left nothing in the database.
  EXPECT_EQ(j.invoke("chats_list", {{"projectPath", project.string()}}), Json::array());

  // Room again: the chat is stored as it ended, without the user doing anything, and the notice goes.
  disk.free();
  // The chat counts as stored only once its saved blocks include the final completion text.
  const auto stored = [&] {
    const Json list = j.invoke("chats_list", {{"projectPath", project.string()}});
    if (list.size() != 1) return false;
    const Json c = j.invoke("chat_get", {{"id", list[0]["id"]}});
    return c.is_object() && c["blocks"].get<std::string>().find("Created hello.txt") != std::string::npos;
  };
  ASSERT_TRUE(eventually(stored, 30s));
  // Once the save succeeds, the alert about the failed save goes away.
  ASSERT_TRUE(ui.wait_until("!document.body.innerText.includes('could not be saved')", 30s));
  j.screenshot("stored");
}

TEST(Journeys, AnswersRejectionsCancelAndAutoApproveReachTheRunningTask) {
  Journey j("answers-cancel-auto-approve");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  auto& fake = j.provider();
  // Each call to this makes a reply holding one file write, which must be approved.
  auto write = [](const std::string& path) { return reply(call("write_to_file", {{"path", path}, {"content", "x"}})); };
  // Replies are used in order across all four prompts. First: a question, a write to reject, then
  // a completion. Then an endless stream to cancel, then two writes and a completion. Last: one
  // write that is never answered.
  fake.push({reply(call("ask_followup_question", {{"question", "Which flavor?"}, {"options", R"(["dev","prod"])"}})),
             write("x.txt"), complete("Skipped the write")});
  FakeReply endless = slow_reply({"Reading ", "the project "}, 200ms);
  endless.stall = 60s;
  fake.push(std::move(endless));
  fake.push({write("a.txt"), write("b.txt"), complete("Wrote both")});
  fake.push(write("c.txt"));

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  // The ASSERTs inside the lambda leave only the lambda when they fail. The steps that follow then
  // fail on their own waits.
  auto send = [&](const std::string& text) {
    auto prompt = ui.wait_for_named("textbox", "Message the agent");
    ASSERT_TRUE(prompt) << why(prompt);
    ASSERT_TRUE(ui.type(*prompt, text));
    ASSERT_TRUE(click_named(ui, "button", "Send"));
  };
  // The last prompt's task has ended this way and nothing runs (the list is virtual: only what is on
  // screen is in the page, and the view keeps to the end).
  const auto finished = [&](const std::string& kind) {
    return ui.wait_until(fmt::format(
                             "(() => {{ const kinds = [...document.querySelectorAll('.messages .block')].map((b) => b.dataset.kind);"
                             " const after = kinds.slice(kinds.lastIndexOf('user') + 1);"
                             " return after.includes('{}') && !document.querySelector('.composer .danger'); }})()",
                             kind),
                         30s);
  };

  // A question's option is the answer; a rejection carries its feedback to the model.
  send("Set up the flavors");
  auto prod = ui.wait_for_named("button", "prod", 30s);
  ASSERT_TRUE(prod) << why(prod);
  j.screenshot("question");
  ASSERT_TRUE(ui.click(*prod));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Reject", 30s)));
  ASSERT_TRUE(ui.type(*ui.wait_for_named("textbox", "Feedback for the agent (optional)"), "Use tabs"));
  j.screenshot("rejecting");
  ASSERT_TRUE(click_named(ui, "button", "Send rejection"));
  ASSERT_TRUE(finished("completion"));
  // The second request carries the chosen option as the answer. The third carries the rejection
  // with its feedback. Both are in JSON, so their newlines are escaped.
  EXPECT_NE(fake.requests().at(1).body.find("<answer>\\nprod\\n</answer>"), std::string::npos) << fake.requests().at(1).body;
  EXPECT_NE(fake.requests().at(2).body.find("The user denied this operation. Feedback: Use tabs"), std::string::npos);
  // The rejected write never reached the disk.
  EXPECT_FALSE(std::filesystem::exists(project / "x.txt"));
  auto shown = ui.script("return document.querySelector('.messages').innerText;");
  EXPECT_NE(shown->get<std::string>().find("Answered: prod"), std::string::npos) << *shown;
  EXPECT_NE(shown->get<std::string>().find("Rejected: Use tabs"), std::string::npos) << *shown;

  // Esc while the reply streams stops the task: a stop, not a failure.
  send("Read the project");
  ASSERT_TRUE(ui.wait_until("document.querySelector('.messages').innerText.includes('Reading the project')", 30s));
  // Esc is pressed while the stream is still running.
  ASSERT_TRUE(ui.press({key::Escape}));
  ASSERT_TRUE(finished("stopped"));
  EXPECT_TRUE(*ui.script("return document.querySelector('.block[data-kind=stopped]')?.innerText.includes('Stopped.');"));
  // Stopping must leave no error block; it is shown as a stop only.
  EXPECT_EQ(*ui.script("return document.querySelectorAll('.block[data-kind=error]').length;"), 0);
  j.screenshot("cancelled");

  // Auto-approve switched on mid-task approves the call waiting now, and the next one on its own.
  send("Write two files");
  auto approve = ui.wait_for_named("button", "Approve", 30s);
  ASSERT_TRUE(approve) << why(approve);
  // Turning auto-approve on approves the write that is already waiting and the next one, with no
  // further clicks.
  ASSERT_TRUE(click_named(ui, "checkbox", "Auto-approve"));
  ASSERT_TRUE(finished("completion"));
  EXPECT_TRUE(std::filesystem::exists(project / "a.txt"));
  EXPECT_TRUE(std::filesystem::exists(project / "b.txt"));
  EXPECT_TRUE(*ui.script("return [...document.querySelectorAll('.tool .answer')].some((a) => a.innerText === 'Approved automatically');"));
  j.screenshot("auto-approved");

  // An approval the task stopped waiting for says so, and offers nothing to press.
  ASSERT_TRUE(click_named(ui, "checkbox", "Auto-approve"));
  send("Write c");
  auto late = ui.wait_for_named("button", "Approve", 30s);
  ASSERT_TRUE(late) << why(late);
  // Cancelling the task leaves its approval unanswered. The card must say so and keep no Approve
  // button.
  ASSERT_TRUE(click_named(ui, "button", "Cancel"));
  ASSERT_TRUE(finished("stopped"));
  auto lapsed = ui.wait_until("[...document.querySelectorAll('.tool .badge')].some((b) => b.innerText === 'Not answered')");
  ASSERT_TRUE(lapsed) << why(lapsed);
  EXPECT_EQ(*ui.script("return document.querySelectorAll('.tool[data-waiting]').length;"), 0);
  EXPECT_FALSE(ui.find_named("button", "Approve"));
  EXPECT_FALSE(std::filesystem::exists(project / "c.txt"));
  j.screenshot("no-longer-waiting");
  j.expect_accessible("chat with cards");
}

TEST(Journeys, DeletingAChatWhoseTaskRunsStopsTheTaskAndTheChatStaysDeleted) {
  Journey j("delete-running-chat");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  FakeReply endless = slow_reply({"Reading ", "the project "}, 200ms);
  endless.stall = 60s;
  // The first prompt completes at once. The second gets a stream that keeps running.
  j.provider().push({complete("Kept"), std::move(endless)});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  const auto send = [&](const std::string& text) {
    ASSERT_TRUE(ui.type(*ui.wait_for_named("textbox", "Message the agent"), text));
    ASSERT_TRUE(click_named(ui, "button", "Send"));
  };
  send("Keep this chat");
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  ASSERT_TRUE(click_named(ui, "link", "New chat"));
  send("Read everything");
  ASSERT_TRUE(ui.wait_until("document.querySelector('.messages').innerText.includes('Reading the project')", 30s));
  const std::string project_path = project.string();
  // Both chats must be saved before the deletes, so the final count of one means the running
  // chat's deletion held.
  ASSERT_TRUE(eventually([&] { return j.invoke("chats_list", {{"projectPath", project_path}}).size() == 2; }, 10s));

  // The question says when a task runs in the chat, and only then.
  const std::string question = "(document.querySelector('[role=dialog]')?.innerText ?? '')";
  // The other chat's question, asked by keyboard from its row (its buttons show on hover).
  ASSERT_TRUE(ui.script("[...document.querySelectorAll('.chat-item [data-item]')].find((a) => a.innerText.includes('Keep this chat')).focus();"));
  ASSERT_TRUE(ui.press({key::Delete}));
  ASSERT_TRUE(ui.wait_for_named("dialog", "Delete this chat?"));
  // The finished chat's question must not mention a running task.
  EXPECT_FALSE(*ui.script("return " + question + ".includes('task is running');")) << *ui.script("return " + question + ";");
  ASSERT_TRUE(ui.press({key::Escape}));
  ASSERT_TRUE(ui.wait_until("!document.querySelector('[role=dialog]')"));
  // The running chat is deleted from its own button, and its question must warn that the task
  // stops.
  ASSERT_TRUE(click_named(ui, "button", "Delete chat Read everything"));
  ASSERT_TRUE(ui.wait_for_named("dialog", "Delete this chat?"));
  EXPECT_TRUE(*ui.script("return " + question + ".includes('A task is running in this chat. Deleting the chat stops it.');"))
      << *ui.script("return " + question + ";");
  j.screenshot("question-says-it-runs");
  ASSERT_TRUE(click_named(ui, "button", "Delete"));
  // The task goes with its chat: nothing runs any more.
  auto idle = ui.wait_until("document.querySelector('.status-strip').innerText.includes('Nothing running')", 30s);
  ASSERT_TRUE(idle) << why(idle) << *ui.text(*ui.find(".status-strip"));
  j.screenshot("deleted-while-running");
  // However the stopped task ends, the chat is not saved back.
  std::this_thread::sleep_for(3s);
  const Json left = j.invoke("chats_list", {{"projectPath", project_path}});
  ASSERT_EQ(left.size(), 1u) << left;
  EXPECT_EQ(left[0]["title"], "Keep this chat");
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('.chat-item .chat-title')].map((t) => t.innerText);"),
            Json({"Keep this chat"}));
}

// Journeys 1 and 3 again, by keyboard alone: Tab, arrows, Enter, Ctrl+Enter, Esc.
TEST(Journeys, ImportOpenAndATaskByKeyboardAlone) {
  Journey j("keyboard");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("set_setting", {{"key", "projects.base_dir"}, {"value", project.string()}});
  // One reply asks to write k.txt after some text. The completion answers the request made after
  // approval.
  j.provider().push({reply("On it.\n\n" + call("write_to_file", {{"path", "k.txt"}, {"content", "keys"}})), complete("Wrote k.txt")});
  j.start();
  auto& ui = j.ui();

  ASSERT_TRUE(ui.wait_for_named("button", "Import project…"));
  ASSERT_TRUE(ui.tab_to("Import project…"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(j.send_keys_to_window("Import a project folder", "alt+o"));
  // After the import, focus lands on the new project's Open button.
  ASSERT_TRUE(ui.wait_until("document.activeElement?.getAttribute('aria-label') === 'Open demo_app'"));
  j.screenshot("imported");

  // Remove it and import it again: the confirmation traps focus and Esc closes it.
  ASSERT_TRUE(ui.tab_to("Remove demo_app"));
  ASSERT_TRUE(ui.press({key::Enter}));
  // The confirmation opens with focus on Cancel.
  ASSERT_TRUE(ui.wait_until("document.activeElement?.textContent === 'Cancel'"));
  // Two Tabs land back on Cancel, so focus cycles between the dialog's two buttons and never
  // leaves it.
  ASSERT_TRUE(ui.press({key::Tab, key::Tab}));
  EXPECT_EQ(*ui.active_name(), "Cancel");  // focus stays inside the dialog
  // Shift+Tab typed on the keyboard too (the web view names that key differently from a driver's).
  ASSERT_TRUE(j.send_keys_to_window("Zorv", "shift+Tab"));
  EXPECT_TRUE(ui.wait_until("document.activeElement?.textContent.trim() === 'Remove' && document.activeElement.closest('[role=dialog]') !== null", 5s))
      << *ui.active_name();
  ASSERT_TRUE(j.send_keys_to_window("Zorv", "shift+Tab"));
  EXPECT_TRUE(ui.wait_until("document.activeElement?.textContent === 'Cancel'", 5s)) << *ui.active_name();
  ASSERT_TRUE(ui.press({key::Escape}));
  // Esc closes the dialog and returns focus to the Remove button that opened it.
  ASSERT_TRUE(ui.wait_until("!document.querySelector('[role=dialog]') && document.activeElement?.getAttribute('aria-label') === 'Remove demo_app'"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.textContent === 'Cancel'"));
  ASSERT_TRUE(ui.press({key::Tab}));
  // From Cancel, one Tab reaches Remove, and Enter confirms.
  EXPECT_EQ(*ui.active_name(), "Remove");
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No projects yet')"));
  // The last project gone, focus goes to Import rather than nowhere.
  EXPECT_TRUE(ui.wait_until("document.activeElement?.textContent.trim() === 'Import project…'", 5s)) << *ui.active_name();
  ASSERT_TRUE(ui.tab_to("Import project…"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(j.send_keys_to_window("Import a project folder", "alt+o"));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.getAttribute('aria-label') === 'Open demo_app'"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_until("/^#\\/project\\/[^/]+\\/chat$/.test(location.hash) && document.activeElement?.id === 'view-title'"));

  ASSERT_TRUE(ui.tab_to("Message the agent"));
  // Each string is pressed as one key, which types "Write k" into the composer.
  ASSERT_TRUE(ui.press({"W", "r", "i", "t", "e", " ", "k"}));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
  ASSERT_TRUE(ui.wait_for_named("button", "Approve", 30s));
  ASSERT_TRUE(ui.tab_to("Approve"));
  j.screenshot("approve-focused");
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  EXPECT_EQ(read_file(project / "k.txt"), "keys");

  // Back through the chat list to the saved chat (one Tab stop, just before the conversation); Enter
  // opens it.
  ASSERT_TRUE(ui.tab_to("New chat", true));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_until("/^#\\/project\\/[^/]+\\/chat$/.test(location.hash) && document.activeElement?.id === 'view-title'"));
  // From the view title, Shift+Tab goes back one stop to the saved chat in the list.
  ASSERT_TRUE(ui.chord({key::Shift, key::Tab}));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.matches('.chat-item a')")) << *ui.script("return document.activeElement.outerHTML;");
  // ArrowUp on the first and only chat keeps focus on it.
  ASSERT_TRUE(ui.press({key::ArrowUp}));  // the only chat: focus stays on it
  ASSERT_TRUE(ui.wait_until("document.activeElement?.matches('.chat-item a')"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete"));
  j.screenshot("reopened");
}

}  // namespace
}  // namespace zorv::testing

namespace zorv::testing {
namespace {

// Going back through a long chat: the messages the list draws as they scroll into view are not read
// out as if they had just been said.
TEST(Journeys, ScrollingBackThroughAChatReadsNothingOut) {
  Journey j("chat-scroll-quiet");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  Json blocks = Json::array();
  // 200 blocks alternate between prompts and replies. Even i gives "Question i" and odd i gives
  // "Answer i", so the chat starts at Question 0 and ends at Answer 199.
  for (int i = 0; i < 200; ++i) {
    if (i % 2 == 0)
      blocks.push_back({{"key", fmt::format("u{}", i)}, {"kind", "user"}, {"text", fmt::format("Question {}", i)}, {"planMode", false}});
    else
      blocks.push_back({{"key", fmt::format("t|text|{}", i)}, {"kind", "text"}, {"taskId", "t"}, {"id", i},
                        {"content", fmt::format("Answer {}", i)}, {"partial", false}});
  }
  // The blocks are stored as one JSON string inside a versioned wrapper.
  j.invoke("chat_save", {{"id", "long-chat"}, {"projectPath", project.string()}, {"title", "Long chat"},
                         {"blocks", Json{{"v", 1}, {"blocks", blocks}}.dump()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.wait_for_named("textbox", "Message the agent"));
  // The chat part of the current route is replaced with the saved chat's id.
  ASSERT_TRUE(ui.script("location.hash = location.hash.replace(/\\/chat.*$/, '/chat/long-chat');"));
  // The view opens at the end, so Answer 199 is on screen before scrolling begins.
  ASSERT_TRUE(ui.wait_until("document.querySelector('.messages')?.innerText.includes('Answer 199')", 30s));
  // Listening starts after the chat has loaded. Only what scrolling causes is recorded.
  j.listen_as_screen_reader();
  // Jumping to the top makes the list draw the earliest messages, which must not be announced.
  ASSERT_TRUE(ui.script("document.querySelector('.messages .vlist').scrollTop = 0; return true;"));
  auto top = ui.wait_until("document.querySelector('.messages')?.innerText.includes('Question 0')", 30s);
  ASSERT_TRUE(top) << why(top);
  j.screenshot("scrolled-back");
  // Nothing at all was announced during the scroll.
  EXPECT_EQ(j.heard(), Json::array());
}

}  // namespace
}  // namespace zorv::testing
