// What a user sees when the model breaks its side of the protocol: a question with no text and a
// completion with no summary still say plainly what happened, and a file of megabytes is offered for
// approval by its beginning while the whole of it is written.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;


TEST(ModelJourneys, AnEmptyQuestionAndAnEmptySummaryAreNamedAsSuch) {
  Journey j("model-empty-texts");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.provider().push({reply(call("ask_followup_question", {{"question", " \n"}})), reply(call("attempt_completion"))});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt) << why(prompt);
  ASSERT_TRUE(ui.type(*prompt, "Tidy the project"));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Send")));

  auto asked = ui.wait_until(
      "document.querySelector('.card.ask .question')?.innerText === 'The agent asked without saying what.'", 30s);
  ASSERT_TRUE(asked) << why(asked) << *ui.script("return document.body.innerText;");
  j.screenshot("empty-question");
  auto answer = ui.wait_for_named("textbox", "Your answer");
  ASSERT_TRUE(answer) << why(answer);
  ASSERT_TRUE(ui.type(*answer, "Go on"));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Answer")));

  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  auto said = ui.wait_until("document.querySelector('.card.completion').innerText.includes('The agent gave no summary.')");
  ASSERT_TRUE(said) << why(said) << *ui.script("return document.body.innerText;");
  j.screenshot("empty-summary");
  EXPECT_EQ(j.provider().requests().at(1).json()["messages"].back()["content"],
            "[ask_followup_question] Result:\n<answer>\nGo on\n</answer>");
}

// Two questions in one reply, one of them pages long, while the user goes to another project and
// back: each card waits where it was and takes its own answer, in order.
TEST(ModelJourneys, TwoQuestionsInARowOneOfThemLongWaitAcrossASwitchOfProject) {
  Journey j("model-two-questions");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  const auto other = j.make_project("other_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.invoke("import_project", {{"path", other.string()}});
  std::string long_question = "Which of these screens should change?";
  for (int i = 0; i < 2000; ++i) long_question += " screen_" + std::to_string(i);
  j.provider().push({reply(call("ask_followup_question", {{"question", "Which flavor?"}, {"options", R"(["dev","prod"])"}}) +
                           "\n" + call("ask_followup_question", {{"question", long_question}})),
                     reply(call("attempt_completion", {{"result", "Set up prod"}}))});

  j.start();
  auto& ui = j.ui();
  open_project(j, "demo_app");
  send(ui, "Set up the flavors");
  ASSERT_TRUE(ui.wait_for_named("button", "prod", 30s));

  open_project(j, "other_app");
  ASSERT_TRUE(ui.wait_until("document.title === 'other_app — Zorv'"));
  EXPECT_EQ(*ui.script("return document.querySelectorAll('.card.ask').length;"), 0) << page_text(ui);
  open_project(j, "demo_app");
  auto prod = ui.wait_for_named("button", "prod", 30s);
  ASSERT_TRUE(prod) << why(prod) << page_text(ui);
  ASSERT_TRUE(ui.click(*prod));

  // The second question comes once the first is answered; all of its text is there, and its answer
  // box is reachable below it.
  auto second = ui.wait_until("document.querySelectorAll('.card.ask[data-waiting]').length === 1 && "
                              "document.querySelector('.card.ask[data-waiting] .question')?.innerText.endsWith('screen_1999')", 30s);
  ASSERT_TRUE(second) << why(second) << page_text(ui);
  j.screenshot("long-question");
  auto answer = ui.find("#messages .card.ask[data-waiting] input, .card.ask[data-waiting] input");
  ASSERT_TRUE(answer) << why(answer);
  ASSERT_TRUE(ui.type(*answer, "only the login"));
  ASSERT_TRUE(ui.click(*ui.find(".card.ask[data-waiting] button.primary")));

  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  const auto& requests = j.provider().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests.at(1).json()["messages"].back()["content"],
            "[ask_followup_question] Result:\n<answer>\nprod\n</answer>\n\n"
            "[ask_followup_question] Result:\n<answer>\nonly the login\n</answer>");
  j.screenshot("answered");
  // The conversation draws only what is in view: the saved chat holds both answers.
  const std::string chat = j.invoke("chats_list", {{"projectPath", project.string()}})[0]["id"];
  std::vector<std::string> answers;
  ASSERT_TRUE(eventually([&] {
    answers.clear();
    const Json saved = Json::parse(j.invoke("chat_get", {{"id", chat}})["blocks"].get<std::string>());
    for (const auto& b : saved["blocks"])
      if (b["kind"] == "ask" && b.contains("answer")) answers.push_back(b["answer"]);
    return answers.size() == 2;
  }, 10s));
  EXPECT_EQ(answers, (std::vector<std::string>{"prod", "only the login"}));
}

TEST(ModelJourneys, AWriteOfMegabytesShowsItsBeginningAndWritesItWhole) {
  Journey j("model-big-write");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  std::string big;
  for (int i = 0; i < 200000; ++i) big += (i ? "\nline " : "line ") + std::to_string(i) + " of a generated file";
  j.provider().push({reply(call("write_to_file", {{"path", "big.txt"}, {"content", big}})), reply(call("attempt_completion", {{"result", "Wrote it"}}))});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt) << why(prompt);
  ASSERT_TRUE(ui.type(*prompt, "Generate the data file"));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Send")));
  auto approve = ui.wait_for_named("button", "Approve", 120s);
  ASSERT_TRUE(approve) << why(approve);

  auto detail = ui.script("const p = document.querySelector('.card.tool pre.detail'); return p ? p.textContent : null;");
  ASSERT_TRUE(detail && detail->is_string()) << *detail;
  const std::string shown = detail->get<std::string>();
  EXPECT_LE(shown.size(), 100000u);
  EXPECT_TRUE(shown.starts_with("line 0 of a generated file\nline 1 of")) << shown.substr(0, 80);
  const std::size_t lines_shown = std::count(shown.begin(), shown.end(), '\n') + 1;
  const std::string note = "… and " + std::to_string(200000 - lines_shown) + " more lines, not shown here.";
  auto noted = ui.wait_until("document.querySelector('.card.tool').innerText.includes(" + Json(note).dump() + ")");
  ASSERT_TRUE(noted) << why(noted) << note;
  j.screenshot("awaiting-approval");

  ASSERT_TRUE(ui.click(*approve));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 120s));
  // Compared whole, not printed: a failure's report of megabytes would help nobody.
  EXPECT_TRUE(read_file(project / "big.txt") == big);
}

// A local model served without a reasoning parser thinks aloud at the start of its reply, drafting a
// call there: the draft shows folded as reasoning and is never run; the call after it is.
TEST(ModelJourneys, AModelThinkingAloudShowsItAsReasoningAndRunsNoDraftedCall) {
  Journey j("model-thinks-aloud");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  const std::string drafted = call("write_to_file", {{"path", "DRAFT.md"}, {"content", "draft"}});
  j.provider().push({openai_stream({"<think>\nI could write " + drafted.substr(0, 20), drafted.substr(20) + " but better read first.\n</th",
                                    "ink>\n\nReading the notes.\n" + call("read_file", {{"path", "pubspec.yaml"}})}),
                     complete("Read it.")});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt) << why(prompt);
  ASSERT_TRUE(ui.type(*prompt, "Look at the project"));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Send")));
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 30s));
  const auto text = *ui.script(
      "return { reasoning: [...document.querySelectorAll('.reasoning-text')].map((e) => e.textContent).join('|'),"
      " messages: document.querySelector('.messages').innerText };");
  EXPECT_NE(text["reasoning"].get<std::string>().find("better read first."), std::string::npos) << text.dump();
  const std::string messages = text["messages"].get<std::string>();
  EXPECT_EQ(messages.find("<think>"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("DRAFT.md"), std::string::npos) << messages;
  EXPECT_NE(messages.find("Reading the notes."), std::string::npos) << messages;
  EXPECT_FALSE(std::filesystem::exists(project / "DRAFT.md"));
  // The model is told only of the call it made.
  const std::string next = j.provider().requests().at(1).json()["messages"].back()["content"].get<std::string>();
  EXPECT_TRUE(next.starts_with("[read_file] Result:")) << next.substr(0, 200);
  EXPECT_NE(next.find("name: demo_app"), std::string::npos) << next.substr(0, 300);
  j.screenshot("thought-aloud");
}


// A reply shaped like a current model's: long Markdown with nested lists, a wide table, code in the
// project's languages, text that looks like HTML, links, right-to-left text, a token without a break
// and a summary. It streams in small pieces; everything is shown as written, nothing becomes a live
// element, code copies exactly and nothing widens the chat.
TEST(ModelJourneys, ARichReplyShowsAsWrittenAndItsCodeCopiesExactly) {
  Journey j("model-rich-reply", 1280, 900);
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  write_file(project / "lib" / "models" / "user.dart", "class User {}\n");
  const std::string dart =
      "class Counter extends StatelessWidget {\n\tfinal List<String> names;\n  // a <b>not bold</b> comment\n"
      "  Widget build(BuildContext context) => Text('${names.length}');\n}\n";
  std::string blob;
  for (int i = 0; i < 60; ++i) blob += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo";
  const std::string text =
      "## Plan\n\nI read `lib/main.dart:42` and [the model](lib/models/user.dart). See https://docs.flutter.dev/ui/layout and "
      "<https://pub.dev>.\n\n"
      "1. Make `names` a `List<String>` in <Widget> terms, keep snake_case_names and `**kwargs**` as they are\n"
      "   - nested item with **bold** and _em_\n     - deeper item\n2. Second step\n\n"
      "- [x] read the code\n- [ ] write the tests\n\n"
      "| # | Action | File(s) | Why |\n|---|---|---|---|\n"
      "| 1 | Use `a \\| b` | `lib/very/long/path/to/some/deeply/nested/feature/widgets/counter_widget_with_a_long_name.dart` | "
      "because the widget needs a much longer explanation than fits in one narrow column of text |\n\n"
      "> Note: this quote holds `code` and שלום עולם.\n\n"
      "مرحبا بالعالم `flutter test` 🚀✨\n\n"
      "```dart\n" + dart + "```\n\n"
      "```yaml\nname: demo_app\ndependencies:\n  flutter:\n    sdk: flutter\n```\n\n"
      "```diff\n- final names = [];\n+ final names = <String>[];\n```\n\n"
      "```sh\nflutter pub get && flutter test --reporter expanded | tee /tmp/out.txt\n```\n\n"
      "The key: " + blob + "\n\n"
      "<script>document.body.dataset.pwned = '1'</script><img src=x onerror=\"document.body.dataset.pwned='1'\">\n\n"
      "Done.\n\n";
  std::vector<std::string> pieces;
  // Cut on character starts: a delta is whole characters.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + 37);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    pieces.push_back(text.substr(at, end - at));
    at = end;
  }
  pieces.push_back(call("attempt_completion", {{"result", "Made `names` a `List<String>`:\n\n- **Counter** takes names\n- tests pass"}}));
  FakeReply streamed = openai_stream(pieces);
  streamed.chunk_delay = 20ms;
  j.provider().push(std::move(streamed));

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt) << why(prompt);
  ASSERT_TRUE(ui.type(*prompt, "Tidy the counter"));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Send")));
  // Generous waits: the whole reply is drawn on a machine that may be busy with other tests.
  ASSERT_TRUE(ui.wait_until("document.querySelector('.messages')?.innerText.includes('QUJDREVG') ?? false", 120s));
  j.screenshot("streaming");
  ASSERT_TRUE(ui.wait_for_named("heading", "Task complete", 180s));
  j.screenshot("done");
  const auto seen = *ui.script(R"(
    const md = document.querySelector('.bubble.agent .md');
    const messages = document.querySelector('.messages .vlist');
    return {
      text: md.innerText,
      live: document.body.dataset.pwned ?? '',
      elements: md.querySelectorAll('script, img, [onerror], widget, string').length,
      code: [...md.querySelectorAll('pre > code')].map((c) => c.textContent),
      wider: messages.scrollWidth - messages.clientWidth,
      summary: document.querySelector('.card.completion').innerText,
    };)");
  const std::string shown = seen["text"];
  for (const std::string& part : std::vector<std::string>{"lib/main.dart:42", "the model", "https://pub.dev", "a List<String> in <Widget> terms",
                                 "snake_case_names and **kwargs**", "☑ read the code", "☐ write the tests", "Use a | b",
                                 "שלום עולם", "مرحبا بالعالم", blob, "<script>document.body.dataset.pwned"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
  EXPECT_EQ(seen["live"], "");
  EXPECT_EQ(seen["elements"], 0);
  EXPECT_EQ(seen["wider"], 0);
  EXPECT_EQ(seen["code"], Json::array({dart, "name: demo_app\ndependencies:\n  flutter:\n    sdk: flutter\n",
                                       "- final names = [];\n+ final names = <String>[];\n",
                                       "flutter pub get && flutter test --reporter expanded | tee /tmp/out.txt\n"}));
  EXPECT_NE(seen["summary"].get<std::string>().find("Made names a List<String>:"), std::string::npos) << seen["summary"];

  // The code as the copy button gives it and as a selection of the block gives it, pasted into the prompt.
  auto prompt_value = [&] { return ui.script("return document.querySelector('#prompt').value;")->get<std::string>(); };
  // Clicks the control named so in the reply, brought into view first, until the page shows `done`: a
  // click the driver could not deliver, or that landed while the list settled, is tried again.
  const auto click_in_reply = [&](const std::string& in_view, const std::string& role, const std::string& name, const std::string& done) {
    const auto until = std::chrono::steady_clock::now() + 90s;
    do {
      ui.script("document.querySelector('" + in_view + "')?.scrollIntoView({block: 'center'}); return 1;");
      auto control = ui.wait_for_named(role, name);
      if (control && ui.click(*control) && ui.wait_until(done, 5s)) return true;
      if (auto now = ui.script("return Boolean(" + done + ");"); now && *now == true) return true;  // a click that took its time
    } while (std::chrono::steady_clock::now() < until);
    return false;
  };
  ASSERT_TRUE(click_in_reply(".messages pre.code", "button", "Copy dart", "document.querySelector('.messages pre.code button').textContent !== 'Copy'"));
  ASSERT_TRUE(ui.click(*ui.find("#prompt")));
  ASSERT_TRUE(ui.chord({key::Control, "v"}));
  EXPECT_EQ(prompt_value(), dart);
  j.screenshot("copied");

  ASSERT_TRUE(ui.script("document.querySelector('#prompt').value = ''; document.activeElement.blur();"
                        "getSelection().selectAllChildren(document.querySelector('.messages pre.code')); return 1;"));
  ASSERT_TRUE(ui.chord({key::Control, "c"}));
  ASSERT_TRUE(ui.click(*ui.find("#prompt")));
  ASSERT_TRUE(ui.chord({key::Control, "v"}));
  // A selection leaves out the block's last line break, as anywhere in a page.
  EXPECT_EQ(prompt_value(), dart.substr(0, dart.size() - 1));

  // The link to a file of the project opens it in the Files panel.
  ASSERT_TRUE(click_in_reply(".messages .md a[href*=\"/files/\"]", "link", "the model", "location.hash.endsWith('/files/lib/models/user.dart')"))
      << *ui.script("return location.hash;");
  auto opened = ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('class User {}') ?? false", 30s);
  ASSERT_TRUE(opened) << why(opened) << page_text(ui);
  j.screenshot("linked-file");
}

}  // namespace
}  // namespace zorv::testing
