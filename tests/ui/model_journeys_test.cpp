// What a user sees when the model breaks its side of the protocol: a question with no text and a
// completion with no summary still say plainly what happened, and a file of megabytes is offered for
// approval by its beginning while the whole of it is written.
#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
}  // namespace zorv::testing
