// What a user on a bad network meets in the window: a provider that takes the connection and never
// answers.
#include <gtest/gtest.h>

#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

void retype(WebDriverSession& ui, const std::string& selector, const std::string& text) {
  auto field = ui.find(selector);
  ASSERT_TRUE(field) << why(field);
  ASSERT_TRUE(ui.click(*field)) << selector;
  ASSERT_TRUE(ui.chord({key::Control, "a"}));
  ASSERT_TRUE(ui.type(*field, text));
}


TEST(NetworkJourneys, ATestOfAProviderThatNeverAnswersSaysSoAndAnotherAddressCanBeTriedAtOnce) {
  Journey j("network-settings");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  FakeProvider silent;
  FakeReply never;
  never.head_delay = 10min;  // ends when the fake stops
  silent.push({never, never});
  j.provider().push(FakeReply::json(200, {{"data", Json::array({{{"id", "chat-a"}}, {{"id", "chat-b"}}})}}));

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Settings")));
  ASSERT_TRUE(ui.wait_until("document.getElementById('base-url')"));
  retype(ui, "#base-url", silent.base_url());
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Test connection")));
  auto waiting = ui.wait_for_named("status", "No answer from " + silent.base_url() + " yet. A changed base URL or key is tried at once.", 60s);
  ASSERT_TRUE(waiting) << why(waiting) << page_text(ui);
  j.screenshot("no-answer");

  // The address corrected while the old call still hangs: the test runs again at once.
  retype(ui, "#base-url", j.provider().base_url());
  ASSERT_TRUE(ui.wait_until("!document.querySelector('[aria-busy=true]')"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Test connection")));
  auto answered = ui.wait_for_named("status", "The provider answered: 2 models offered.", 30s);
  ASSERT_TRUE(answered) << why(answered) << page_text(ui);
  EXPECT_FALSE(*ui.script("return document.body.innerText.includes('No answer from');"));
}

}  // namespace
}  // namespace zorv::testing
