// What a user sees when the model breaks its side of the protocol: a question with no text and a
// completion with no summary still say plainly what happened.
#include <gtest/gtest.h>

#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

std::string call(std::string_view name, std::vector<std::pair<std::string, std::string>> params = {}) {
  std::string s = "<" + std::string(name) + ">\n";
  for (const auto& [k, v] : params) s += "<" + k + ">" + v + "</" + k + ">\n";
  return s + "</" + std::string(name) + ">";
}

FakeReply reply(std::string_view text) { return openai_stream({std::string(text)}); }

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

}  // namespace
}  // namespace zorv::testing
