// One generation against the loopback provider: the events in order, the request, the stream read in
// awkward pieces, the provider's failures, silence and the app closing.
#include <gtest/gtest.h>

#include <thread>

#include "base/resources.h"
#include "blueprint/file.h"
#include "blueprint/generate.h"
#include "support/app_fixture.h"
#include "support/fake_provider.h"

namespace zorv::blueprint {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;
using testing::openai_stream;
using testing::openai_text;
using testing::RecordingSink;
using testing::TempDir;

// The two stage events that a quick-mode generation sends first, in this order, before anything
// that comes from the provider.
const Json kReadingInputs = {{"type", "stage"}, {"label", "Reading your inputs"}};
const Json kGenerating = {{"type", "stage"}, {"label", "Generating blueprint"}};

// A delta carries the whole text received so far, not just the newest piece. For example, the
// second delta in the first test repeats the first piece. done carries the final text, and error
// carries a message.
Json delta(std::string_view text) { return Json{{"type", "delta"}, {"content", text}}; }
Json done(std::string_view text) { return Json{{"type", "done"}, {"content", text}}; }
Json error(std::string_view text) { return Json{{"type", "error"}, {"message", text}}; }

// Keeps only the blueprint events, as payloads in recorded order, so each test can compare the
// exact sequence.
std::vector<Json> events_of(const RecordingSink& sink) {
  std::vector<Json> out;
  for (const auto& e : sink.named(kBlueprintEventName)) out.push_back(e.payload);
  return out;
}

// The base URL ends in two slashes, yet the request test expects the path /chat/completions, so
// the extra slashes must be joined away.
model::ProviderSettings settings_for(const FakeProvider& fake) {
  return {"sk-test", fake.base_url() + "//", "deepseek-chat"};
}

// A quick-mode request with the third and fourth fields empty. With these empty, the user message
// holds the fixed default description seen in the first test.
GenerateRequest quick(const fs::path& project) { return {project.string(), "quick", "", {}}; }

// nullopt means no blueprint file was written at all, which is not the same as a file holding
// empty text.
std::optional<std::string> stored(const fs::path& project) {
  const fs::path file = project / ".zorv/blueprint.md";
  if (!fs::exists(file)) return std::nullopt;
  return testing::read_file(file);
}

TEST(BlueprintGenerate, StreamsStoresAndReportsInOrder) {
  FakeProvider fake;
  fake.push(openai_stream({"# Shop — Blueprint\n", "\n## Overview\nA shop.", "\n\n"}));
  RecordingSink sink;
  TempDir project;
  generate_blueprint(sink, quick(project.path()), settings_for(fake), nullptr);

  // The provider's last piece ends in two line feeds. The last delta keeps them, but done and the
  // stored file carry the text trimmed at its end.
  const std::string text = "# Shop — Blueprint\n\n## Overview\nA shop.";
  EXPECT_EQ(events_of(sink), (std::vector<Json>{kReadingInputs, kGenerating, delta("# Shop — Blueprint\n"),
                                                delta("# Shop — Blueprint\n\n## Overview\nA shop."),
                                                delta(text + "\n\n"), done(text)}));
  EXPECT_EQ(stored(project.path()), text);
  // There was no earlier blueprint to replace, so no backup file appears.
  EXPECT_FALSE(fs::exists(project / ".zorv/blueprint.md.bak"));

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/chat/completions");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-test");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  // The dumped body must match byte for byte. This fixes the key order, the system prompt resource
  // and the exact user message, including the mode line.
  const Json body = {
      {"model", "deepseek-chat"},
      {"stream", true},
      {"messages",
       {{{"role", "system"}, {"content", resource_text("blueprint/system_prompt.txt")}},
        {{"role", "user"},
         {"content",
          "Create the project blueprint from these facts:\n\nA new mobile application. Choose sensible, modern "
          "defaults.\n\nMode: quick"}}}}};
  EXPECT_EQ(requests[0].body, body.dump());
}

TEST(BlueprintGenerate, StreamReadInPieces) {
  // A complete data line with no line feed after it. The case that sends it last shows that such a
  // line is never read.
  const std::string tail_without_lf = R"(data: {"choices":[{"delta":{"content":"b"}}]})";
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<Json> after_stages;
  };
  // Each case lists only the events after the two stages. The cases show several rules. Data after
  // [DONE] is still read. An empty content piece still produces a delta. An error payload ends the
  // run, so the later " more" never shows. A leading think block never appears in any delta, so
  // the deltas start at "# Shop". Text that is only white space is sent as a delta but then ends
  // in an error instead of done.
  const Case cases[] = {
      {"a character split between pieces",
       {"data: {\"choices\":[{\"delta\":{\"content\":\"caf\xC3", "\xA9\"}}]}\n\n"},
       {delta("café"), done("café")}},
      {"a line split between pieces",
       {"data: {\"choices\":[{\"del", "ta\":{\"content\":\"ab\"}}]}", "\n", "\n"},
       {delta("ab"), done("ab")}},
      {"data after [DONE] still counts",
       {openai_text("a"), std::string(testing::kSseDone), openai_text("b")},
       {delta("a"), delta("ab"), done("ab")}},
      {"a last line without a line feed is not read", {openai_text("a"), tail_without_lf}, {delta("a"), done("a")}},
      {"other lines and payloads are passed over",
       {": keep-alive\n", "event: ping\n", "data: not json\n",
        "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"hmm\"}}]}\n", "data: {\"choices\":[]}\n",
        openai_text(""), openai_text("x")},
       {delta(""), delta("x"), done("x")}},
      {"an error event ends the generation",
       {openai_text("partial"), "data: {\"error\":{\"message\":\"overloaded\"}}\n\n", openai_text(" more")},
       {delta("partial"), error("stream error: overloaded")}},
      {"what a local model thinks aloud first is neither shown nor kept",
       {openai_text("\n<thi"), openai_text("nk>Plan the"), openai_text(" screens</think>\n\n# Shop"), openai_text("\nA shop.")},
       {delta("# Shop"), delta("# Shop\nA shop."), done("# Shop\nA shop.")}},
      {"only white space", {openai_text("  \n "), std::string(testing::kSseDone)},
       {delta("  \n "), error("Model returned an empty blueprint")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProvider fake;
    // The chunks go out as given, so each case decides where the stream is cut.
    fake.push(FakeReply::sse(c.chunks));
    RecordingSink sink;
    TempDir project;
    generate_blueprint(sink, quick(project.path()), settings_for(fake), nullptr);
    std::vector<Json> expected = {kReadingInputs, kGenerating};
    expected.insert(expected.end(), c.after_stages.begin(), c.after_stages.end());
    EXPECT_EQ(events_of(sink), expected);
    const Json& last = expected.back();
    // Storage follows the last event. After done, the file holds exactly its content. After an
    // error, no file exists.
    if (last["type"] == "done") {
      EXPECT_EQ(stored(project.path()), last["content"].get<std::string>());
    } else {
      EXPECT_EQ(stored(project.path()), std::nullopt);
    }
  }
}

TEST(BlueprintGenerate, ProviderFailures) {
  struct Case {
    FakeReply reply;
    const char* message;
  };
  // The message is "Provider error (code reason): " followed by the error's message when the JSON
  // body has an error object with one. Otherwise the raw body follows, as in the 500 case whose
  // error is a plain string. The unknown code 599 gets a placeholder reason. The byte in the 502
  // body is replaced in the message, not copied through.
  const Case cases[] = {
      {FakeReply::json(401, {{"error", {{"message", "bad key"}, {"type", "auth"}}}}),
       "Provider error (401 Unauthorized): bad key"},
      {FakeReply::text(599, "odd"), "Provider error (599 <unknown status code>): odd"},
      {FakeReply::json(500, {{"error", "plain"}}), R"(Provider error (500 Internal Server Error): {"error":"plain"})"},
      {FakeReply::text(502, "bad \xFF"), "Provider error (502 Bad Gateway): bad \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FakeProvider fake;
    fake.push(c.reply);
    RecordingSink sink;
    TempDir project;
    generate_blueprint(sink, quick(project.path()), settings_for(fake), nullptr);
    EXPECT_EQ(events_of(sink), (std::vector<Json>{kReadingInputs, kGenerating, error(c.message)}));
    EXPECT_EQ(stored(project.path()), std::nullopt);
  }

  RecordingSink sink;
  TempDir project;
  // Nothing answers on this port, so the request itself fails. The rest of that message depends on
  // the system, so only its prefix is checked.
  const model::ProviderSettings closed{"k", "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()), "m"};
  generate_blueprint(sink, quick(project.path()), closed, nullptr);
  const auto events = events_of(sink);
  // Three events: the two stages and the error.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2]["type"], "error");
  EXPECT_TRUE(events[2]["message"].get<std::string>().starts_with("LLM request failed: ")) << events[2];
}

TEST(BlueprintGenerate, SilenceEndsTheGeneration) {
  FakeProvider fake;
  auto quiet = FakeReply::sse({openai_text("# Half")});
  // The reply sends one piece and then stays quiet far longer than the idle timeout, so only the
  // timeout can end the call.
  quiet.stall = 60s;
  fake.push(quiet);
  RecordingSink sink;
  TempDir project;
  // The timeout is given in the last argument, and the error message names it in milliseconds.
  generate_blueprint(sink, quick(project.path()), settings_for(fake), nullptr, {.idle_timeout = 200ms});
  EXPECT_EQ(events_of(sink), (std::vector<Json>{kReadingInputs, kGenerating, delta("# Half"),
                                                error("stream error: no data received for 200 ms")}));
  // The partial "# Half" was shown but is not stored.
  EXPECT_EQ(stored(project.path()), std::nullopt);

  // Silence before the reply's head reads the same.
  auto silent = FakeReply::sse({openai_text("# Never")});
  // Here the delay comes before the reply's head, so no delta is ever sent.
  silent.head_delay = 60s;
  fake.push(silent);
  RecordingSink before_head;
  // This reuses the same fake and project. The project still has no blueprint, because the
  // timed-out run stored nothing.
  generate_blueprint(before_head, quick(project.path()), settings_for(fake), nullptr, {.idle_timeout = 200ms});
  EXPECT_EQ(events_of(before_head),
            (std::vector<Json>{kReadingInputs, kGenerating, error("stream error: no data received for 200 ms")}));
}

// The app closing sets the flag that every wait on the provider watches.
TEST(BlueprintGenerate, ClosingTheAppEndsAWaitingGeneration) {
  FakeProvider fake;
  auto quiet = FakeReply::sse({openai_text("# Half")});
  quiet.stall = 60s;
  fake.push(quiet);
  RecordingSink sink;
  TempDir data, project;
  auto ctx = setup_app({testing::test_deployment(), data.path(), &sink});
  ASSERT_TRUE(ctx);
  // Unlike generate_blueprint, this starts the generation on the app's runtime. The test then
  // waits on the sink for the events.
  start_blueprint_generation({(*ctx)->runtime, (*ctx)->events, (*ctx)->shutdown}, quick(project.path()),
                             settings_for(fake));
  // Three events means the two stages and the "# Half" delta, so the generation is now waiting on
  // the stalled stream.
  ASSERT_TRUE(sink.wait_for([](const auto& evs) { return evs.size() == 3; }));
  ctx->reset();  // joins the generation
  // The wait ends with Cancelled, not with a timeout message.
  EXPECT_EQ(events_of(sink).back(), error("Cancelled"));
}

TEST(BlueprintGenerate, ImportModeScansTheRepository) {
  FakeProvider fake;
  fake.push(openai_stream({"# App — Blueprint"}));
  RecordingSink sink;
  TempDir project;
  testing::write_file(project / "pubspec.yaml", "dependencies:\n  intl: any\n");
  testing::write_file(project / "lib/screens/home.dart", "a\nb\n");
  // Import mode ignores the summary and the answers. The user message is built from a scan of the
  // project folder instead.
  GenerateRequest request{project.path().string(), "import", "ignored summary", {{"platform", "ignored"}}};
  generate_blueprint(sink, request, settings_for(fake), nullptr);
  // The first stage label differs from quick mode.
  EXPECT_EQ(events_of(sink), (std::vector<Json>{{{"type", "stage"}, {"label", "Analyzing repository"}}, kGenerating,
                                                delta("# App — Blueprint"), done("# App — Blueprint")}));
  ASSERT_EQ(fake.requests().size(), 1u);
  // pubspec.yaml is not a code file, so the one dart file gives "1 (2 lines)". Its path under
  // screens makes it a screen. Empty facts are written as a dash.
  EXPECT_EQ(fake.requests()[0].json()["messages"][1]["content"],
            "Create the project blueprint from these facts:\n\n- Code files: 1 (2 lines)\n- Languages: dart×1\n"
            "- Detected screens: lib/screens/home.dart\n- Detected services: —\n- Dependencies: intl (pub)\n"
            "- Android permissions: —\n- Deep link schemes: —\n- Firebase configured: false\n- Package ids: —"
            "\n\nMode: import");

  RecordingSink missing_sink;
  const std::string missing = (project / "missing").string();
  // For a missing folder, the scan fails right after its stage. No generating stage follows, and
  // no second request is sent.
  generate_blueprint(missing_sink, {missing, "import", "", {}}, settings_for(fake), nullptr);
  EXPECT_EQ(events_of(missing_sink), (std::vector<Json>{{{"type", "stage"}, {"label", "Analyzing repository"}},
                                                        error("Not a directory: " + missing)}));
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(BlueprintGenerate, TheReplacedTextIsKeptAndAFailedWriteStillEndsDone) {
  FakeProvider fake;
  // Three replies are queued, one for each of the three generations below.
  fake.push(openai_stream({"# New"}));
  fake.push(openai_stream({"# New"}));
  fake.push(openai_stream({"# Unstored"}));
  TempDir project;
  ASSERT_TRUE(write_blueprint(project.path().string(), "# Saved meanwhile"));
  RecordingSink sink;
  generate_blueprint(sink, quick(project.path()), settings_for(fake), nullptr);
  EXPECT_EQ(stored(project.path()), "# New");
  // The text being replaced is copied to the .bak file before the new one is stored.
  EXPECT_EQ(testing::read_file(project / ".zorv/blueprint.md.bak"), "# Saved meanwhile");
  // The same text again replaces nothing worth keeping.
  generate_blueprint(sink, quick(project.path()), settings_for(fake), nullptr);
  EXPECT_EQ(testing::read_file(project / ".zorv/blueprint.md.bak"), "# Saved meanwhile");

  TempDir blocked;
  // A plain file named .zorv stands where the folder must go, so storing fails.
  testing::write_file(blocked / ".zorv", "a file where the folder belongs");
  RecordingSink blocked_sink;
  generate_blueprint(blocked_sink, quick(blocked.path()), settings_for(fake), nullptr);
  // Even so, the generation ends with done, carrying the text that could not be stored.
  EXPECT_EQ(events_of(blocked_sink).back(), done("# Unstored"));
}

}  // namespace
}  // namespace zorv::blueprint
