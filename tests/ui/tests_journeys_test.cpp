// The Tests panel with the fake Flutter and the loopback model provider: a run whose tests fail until
// its repair round's worker fixes the app, followed to "Test pipeline complete" with the worker's
// stream in the panel; a second run cancelled while its worker works, ending "Cancelled".
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "ui/device_tools.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;


TEST(TestsJourneys, ARunRepairsToCompletionAndACancelledRunEndsCancelled) {
  // The fake adb shows emulator-5554 online; the app launched there for the launch check ends at once.
  DeviceTools tools({"flutter", "adb", "emulator"});
  tools.env().set("FAKE_FLUTTER_TEST", "marker");  // the tests fail while lib/ holds FAKE_BUG
  tools.env().set("FAKE_FLUTTER_RUN", "launch-exits");
  Journey j("tests");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  write_file(project / "lib" / "main.dart", "void main() {} // FAKE_BUG\n");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  j.invoke("import_project", {{"path", j.make_project("other_app").string()}});
  j.provider().push({reply("I will fix the app.\n\n" + call("write_to_file", {{"path", "lib/main.dart"}, {"content", "void main() {}"}})),
                     reply(call("attempt_completion", {{"result", "Removed the bug"}}))});
  FakeReply endless = openai_stream({"Looking at the failure "});
  endless.stall = 120s;
  j.provider().push(std::move(endless));

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Tests")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'view-title'"));
  ASSERT_TRUE(ui.click(*ui.find("input[name=source][value=picked]")));
  ASSERT_TRUE(ui.type(*ui.wait_for("#tests-files"), "lib/main.dart"));
  ASSERT_TRUE(ui.click(*ui.find("input[name=mode][value=quick]")));
  j.listen_as_screen_reader();
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Run tests")));

  // The repair round's worker streams into the panel under its task id.
  auto round = ui.wait_for_named("heading", "Repair round 1", 60s);
  ASSERT_TRUE(round) << why(round) << *ui.script("return document.body.innerText;");
  // The user reads on from the top while the run goes on, away from Cancel.
  ASSERT_TRUE(ui.script("document.getElementById('view-title').focus(); return true;"));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.round')?.innerText.includes('Removed the bug')", 60s))
      << *ui.script("return document.body.innerText;");
  EXPECT_TRUE(*ui.script("return document.querySelector('.round').innerText.includes('write_to_file');"));
  auto complete = ui.wait_until("document.getElementById('tests-outcome')?.innerText === 'Test pipeline complete'", 90s);
  ASSERT_TRUE(complete) << why(complete) << *ui.script("return document.body.innerText;");
  EXPECT_EQ(*ui.script("return document.getElementById('tests-bar').value;"), 100);
  // The run's stages and its end are heard, wherever the focus is.
  ASSERT_TRUE(ui.wait_until("window.__heard.includes('Test pipeline complete')", 30s)) << j.heard().dump(1);
  EXPECT_EQ(read_file(project / "lib" / "main.dart"), "void main() {}");
  auto text = ui.script("return document.querySelector('.tests').innerText;")->get<std::string>();
  for (const char* part : {"Impacted files", "lib/main.dart", "Planned cases", "tc_001", "Results", "passed, 0 failed",
                           "Worker applied fixes (round 1)"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
  j.screenshot("complete");
  j.expect_accessible("tests complete");

  // Again with the bug back: the worker is still thinking when the run is cancelled.
  write_file(project / "lib" / "main.dart", "void main() {} // FAKE_BUG\n");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Run tests")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.round')?.innerText.includes('Looking at the failure')", 60s))
      << *ui.script("return document.body.innerText;");
  ASSERT_TRUE(ui.wait_for_named("button", "Stop this round"));
  j.screenshot("worker-working");
  // Cancelled by keyboard: from the press until the outcome shows, the focus is on a control on
  // every frame, never on the page.
  ASSERT_TRUE(ui.script("document.getElementById('tests-cancel').focus(); window.focusSeen = []; "
                        "const look = () => { const a = document.activeElement; window.focusSeen.push(a === document.body || !a ? 'body' : a.id || a.textContent.trim()); "
                        "if (!document.getElementById('tests-outcome')) requestAnimationFrame(look); }; requestAnimationFrame(look); return true;"));
  ASSERT_TRUE(ui.press({key::Enter}));
  auto cancelled = ui.wait_until("document.getElementById('tests-outcome')?.innerText === 'Cancelled'", 60s);
  ASSERT_TRUE(cancelled) << why(cancelled) << *ui.script("return document.body.innerText;");
  auto seen = ui.script("return [...new Set(window.focusSeen)];");
  EXPECT_EQ(std::ranges::find(*seen, Json("body")), seen->end()) << *seen;
  EXPECT_EQ(*ui.script("return document.activeElement?.id;"), "tests-outcome");
  EXPECT_TRUE(*ui.script("return document.querySelector('.stages').innerText.includes('Stopped');"));
  j.screenshot("cancelled");

  // The panel stays on another project, whose form is its own: the files picked here are this
  // project's paths, and they are still here on coming back.
  const auto switch_to = [&](const std::string& name) {
    return ui.script("const s = document.getElementById('project-switcher'); s.value = [...s.options].find((o) => o.text === arguments[0]).value; "
                     "s.dispatchEvent(new Event('change', { bubbles: true })); return true;", Json::array({name}));
  };
  const std::string form = "[document.querySelector('input[name=source]:checked')?.value, document.getElementById('tests-files')?.value ?? null, "
                           "document.querySelector('input[name=mode]:checked')?.value].join('|')";
  ASSERT_TRUE(switch_to("other_app"));
  auto other = ui.wait_until("document.title.startsWith('other_app') && !document.getElementById('tests-outcome') && " + form + " === 'git||full'", 30s);
  EXPECT_TRUE(other) << why(other) << *ui.script("return " + form + ";");
  ASSERT_TRUE(switch_to("demo_app"));
  auto back = ui.wait_until("document.title.startsWith('demo_app') && " + form + " === 'picked|lib/main.dart|quick'", 30s);
  EXPECT_TRUE(back) << why(back) << *ui.script("return " + form + ";");
  EXPECT_EQ(*ui.script("return document.getElementById('tests-outcome')?.innerText;"), "Cancelled");
}

// A pipeline completes also when its tests still fail: here no provider answers the repair rounds. The
// outcome says what is left and is not shown as a success.
TEST(TestsJourneys, APipelineThatCompletesWithTestsStillFailingDoesNotShowAsASuccess) {
  DeviceTools tools({"flutter", "adb", "emulator"});
  tools.env().set("FAKE_FLUTTER_TEST", "fail");
  tools.env().set("FAKE_FLUTTER_RUN", "launch-exits");
  Journey j("tests-failing");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("demo_app");
  write_file(project / "lib" / "main.dart", "void main() {}\n");
  j.configure_provider();
  j.invoke("set_setting", {{"key", "ai.base_url"}, {"value", ""}});
  j.invoke("import_project", {{"path", project.string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Projects")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Tests")));
  ASSERT_TRUE(ui.click(*ui.wait_for("input[name=source][value=picked]")));
  ASSERT_TRUE(ui.type(*ui.wait_for("#tests-files"), "lib/main.dart"));
  ASSERT_TRUE(ui.click(*ui.find("input[name=mode][value=quick]")));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Run tests")));
  auto ended = ui.wait_until("document.getElementById('tests-outcome') !== null", 120s);
  ASSERT_TRUE(ended) << why(ended) << *ui.script("return document.body.innerText;");
  j.screenshot("ended");
  EXPECT_EQ(*ui.script("return document.getElementById('tests-outcome').innerText;"), "Test pipeline complete — 1 failure remains");
  EXPECT_EQ(*ui.script("return document.getElementById('tests-outcome').getAttribute('role');"), "alert");
  EXPECT_TRUE(*ui.script("return document.getElementById('tests-outcome').classList.contains('error-text');"));
  // Quick mode has no coverage stage: once the run is over it waits for nothing.
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('.stages li')].find((li) => li.querySelector('.stage').innerText === 'Coverage').querySelector('.badge').innerText;"),
            "Not run");
}

}  // namespace
}  // namespace zorv::testing
