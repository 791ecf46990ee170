/*
 * Tests how the worker turns a conversation and a WorkerConfig into a provider request, and how
 * stream_completion reads a provider's reply back into a result and a series of worker-events. The
 * request tests compare build_completion_request and build_anthropic_request output with
 * hand-built bodies, byte for byte. The stream tests queue one canned reply on a FakeProvider and
 * run stream_completion against it with a ModelCallTask. That task carries the sink, the task id
 * "t1", a shared id counter and a cancel flag. The tests then compare the returned text or error
 * with a compact rendering of the events the sink received. Further tests watch the raw sink
 * calls, the request that was sent, transport failures and cancellation.
 */
#include "worker/provider.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/recording_sink.h"
#include "support/fake_provider.h"

namespace zorv::worker {
namespace {

using namespace std::chrono_literals;
using testing::FakeProvider;
using testing::FakeReply;

// A conversation with the shapes the request builders treat differently: a leading system message,
// user content both as a plain string and as a block array, and an assistant turn with empty
// content.
const Json kConversation = Json::parse(R"([
  {"role":"system","content":"S"},
  {"role":"user","content":"u1"},
  {"role":"assistant","content":"a1"},
  {"role":"user","content":[{"type":"text","text":"u2"}]},
  {"role":"assistant","content":""},
  {"role":"user","content":"u3"}])");

// The chat-completions format passes kConversation through unchanged, including the system message
// and the empty assistant turn.
constexpr std::string_view kOpenAiMessages =
    R"([{"role":"system","content":"S"},{"role":"user","content":"u1"},{"role":"assistant","content":"a1"},)"
    R"({"role":"user","content":[{"type":"text","text":"u2"}]},{"role":"assistant","content":""},)"
    R"({"role":"user","content":"u3"}])";

// Expected Anthropic messages for kConversation. The system message is absent because it moves to
// the top-level "system" field. The empty assistant turn becomes "(empty reply)". The u2 and u3
// turns become text blocks with an ephemeral cache_control, while u1 stays a plain string.
constexpr std::string_view kAnthropicMessages =
    R"([{"role":"user","content":"u1"},{"role":"assistant","content":"a1"},)"
    R"({"role":"user","content":[{"type":"text","text":"u2","cache_control":{"type":"ephemeral"}}]},)"
    R"j({"role":"assistant","content":"(empty reply)"},)j"
    R"({"role":"user","content":[{"type":"text","text":"u3","cache_control":{"type":"ephemeral"}}]}])";

// Builds the expected Anthropic body. `thinking` is either empty or a complete leading-comma
// "thinking" fragment. It goes after "stream" because the comparison is by bytes, so key order
// matters.
std::string anthropic_body(std::string_view model, int max_tokens, std::string_view thinking) {
  return R"({"model":")" + std::string(model) + R"(","max_tokens":)" + std::to_string(max_tokens) +
         R"(,"system":[{"type":"text","text":"S","cache_control":{"type":"ephemeral"}}],"messages":)" +
         std::string(kAnthropicMessages) + R"(,"stream":true)" + std::string(thinking) + "}";
}

// Builds the expected chat-completions body. `effort` is empty or a leading-comma
// "reasoning_effort" fragment that has to follow "stream".
std::string openai_body(std::string_view model, std::string_view effort) {
  return R"({"model":")" + std::string(model) + R"(","messages":)" + std::string(kOpenAiMessages) +
         R"(,"stream":true)" + std::string(effort) + "}";
}

// Each row fixes a base URL, model and reasoning setting, and expects one exact URL and body.
// Repeated trailing slashes are trimmed before the path is added. The format follows the base URL,
// not the model: the gateway row containing "anthropic.com" gets the Anthropic body even for o3.
// Effort appears only in the o3-mini and gpt-5 "low" rows, with "xhigh" sent as "high". Thinking
// budgets run 4096, 12000, 24000 and 48000 for low to xhigh, and max_tokens is the budget plus
// 8192 (24000 + 8192 = 32192), or 8192 alone without thinking.
TEST(CompletionRequest, BodiesByteForByte) {
  const struct {
    std::string base_url;
    std::string model;
    // Passed as written, so spelling counts: the "High" row gets no thinking, while "high" does
    // for claude-sonnet-4.
    std::string reasoning;
    std::string url;
    std::string body;
  } cases[] = {
      {"https://api.deepseek.com//", "deepseek-chat", "off", "https://api.deepseek.com/chat/completions",
       openai_body("deepseek-chat", "")},
      {"https://api.deepseek.com", "deepseek-reasoner", "on", "https://api.deepseek.com/chat/completions",
       openai_body("deepseek-reasoner", "")},
      {"https://api.openai.com/v1/", "o3-mini", "xhigh", "https://api.openai.com/v1/chat/completions",
       openai_body("o3-mini", R"(,"reasoning_effort":"high")")},
      {"https://api.openai.com/v1", "gpt-5", "low", "https://api.openai.com/v1/chat/completions",
       openai_body("gpt-5", R"(,"reasoning_effort":"low")")},
      {"https://api.openai.com/v1", "gpt-5", "on", "https://api.openai.com/v1/chat/completions",
       openai_body("gpt-5", "")},
      {"https://api.openai.com/v1", "o3", "off", "https://api.openai.com/v1/chat/completions", openai_body("o3", "")},
      {"https://api.openai.com/v1", "gpt-4o", "high", "https://api.openai.com/v1/chat/completions",
       openai_body("gpt-4o", "")},
      {"https://api.anthropic.com/", "claude-sonnet-4", "high", "https://api.anthropic.com/v1/messages",
       anthropic_body("claude-sonnet-4", 32192, R"(,"thinking":{"type":"enabled","budget_tokens":24000})")},
      {"https://api.anthropic.com", "claude-opus-4", "low", "https://api.anthropic.com/v1/messages",
       anthropic_body("claude-opus-4", 12288, R"(,"thinking":{"type":"enabled","budget_tokens":4096})")},
      {"https://api.anthropic.com", "claude-opus-4", "medium", "https://api.anthropic.com/v1/messages",
       anthropic_body("claude-opus-4", 20192, R"(,"thinking":{"type":"enabled","budget_tokens":12000})")},
      {"https://api.anthropic.com", "claude-opus-4", "xhigh", "https://api.anthropic.com/v1/messages",
       anthropic_body("claude-opus-4", 56192, R"(,"thinking":{"type":"enabled","budget_tokens":48000})")},
      {"https://api.anthropic.com", "claude-opus-4", "High", "https://api.anthropic.com/v1/messages",
       anthropic_body("claude-opus-4", 8192, "")},
      {"https://api.anthropic.com", "claude-3-5-sonnet-latest", "high", "https://api.anthropic.com/v1/messages",
       anthropic_body("claude-3-5-sonnet-latest", 8192, "")},
      {"https://gw.example/anthropic.com//", "o3", "high", "https://gw.example/anthropic.com/v1/messages",
       anthropic_body("o3", 32192, R"(,"thinking":{"type":"enabled","budget_tokens":24000})")},
  };
  for (const auto& c : cases) {
    // Every row uses the key "sk" and leaves the fifth WorkerConfig field false, so only base URL,
    // model and reasoning vary.
    const auto req = build_completion_request({"sk", c.base_url, c.model, c.reasoning, false}, kConversation);
    // The method is POST for both formats.
    EXPECT_EQ(req.method, "POST");
    // The model is streamed into the failure message to name the failing row, since many rows
    // share a URL.
    EXPECT_EQ(req.url, c.url) << c.model;
    EXPECT_EQ(req.body, c.body) << c.model << " " << c.reasoning;
  }
}

// Entries that are not objects, or whose role is not a string, are kept in order inside "messages"
// exactly as given instead of failing the build. Only the system message is lifted out, and only
// the one real user turn gets a cache_control block.
TEST(CompletionRequest, MessagesOfOddShapeAreCopiedNotFatal) {
  const Json conversation = Json::parse(
      R"([{"role":"system","content":"S"},{"role":null,"content":"x"},{"role":5},"raw",{"role":"user","content":"u"}])");
  // Called with a four-field config, so the fifth WorkerConfig field takes its default. Reasoning
  // "off" leaves max_tokens at 8192 with no thinking field.
  const auto req = build_anthropic_request({"k", "https://api.anthropic.com", "claude-3-5-haiku", "off"}, conversation);
  EXPECT_EQ(req.body,
            R"({"model":"claude-3-5-haiku","max_tokens":8192,"system":[{"type":"text","text":"S","cache_control":)"
            R"({"type":"ephemeral"}}],"messages":[{"role":null,"content":"x"},{"role":5},"raw",{"role":"user",)"
            R"("content":[{"type":"text","text":"u","cache_control":{"type":"ephemeral"}}]}],"stream":true})");
}

// Renders the sink's worker-events as one string, with " | " between events. A text event becomes
// "T" plus its id, a "~" while partial, a colon and the content; a reasoning event becomes "R",
// its id, a colon and the content. A partial then final text event with id 1 and content "a" gives
// "T1~:a | T1:a".
std::string events_text(const testing::RecordingSink& sink) {
  std::string out;
  for (const auto& e : sink.named("worker-event")) {
    const Json& p = e.payload;
    // Every event has to carry the task id that each test gives its ModelCallTask.
    EXPECT_EQ(p["task_id"], "t1");
    if (!out.empty()) out += " | ";
    // Only text events have "partial"; reasoning events are rendered without it.
    if (p["type"] == "text")
      out += "T" + std::to_string(p["id"].get<int>()) + (p["partial"].get<bool>() ? "~" : "") + ":" +
             p["content"].get<std::string>();
    else
      out += "R" + std::to_string(p["id"].get<int>()) + ":" + p["content"].get<std::string>();
  }
  return out;
}

// What one stream_completion run produced: the returned reply or error, the rendered events, and
// the requests the fake received.
struct CallResult {
  Result<std::string> reply;
  std::string events;
  std::vector<testing::RecordedRequest> requests;
};

// Runs one stream_completion against a fresh FakeProvider that holds only `reply`, with an id
// counter starting at 0 and a new cancel flag. The shared sink is cleared first, so it reports
// only this call.
CallResult call_fake(testing::RecordingSink& sink, FakeReply reply, bool anthropic, std::string key = "sk-test") {
  sink.clear();
  FakeProvider fake;
  fake.push(std::move(reply));
  std::uint64_t ids = 0;
  ModelCallTask task{sink, "t1", ids, platform::new_cancel_flag()};
  platform::HttpClient client;
  // The chat-completions base URL gets an extra trailing "/", so every stream row also goes
  // through slash trimming. Reasoning is "off" for both formats.
  const WorkerConfig cfg{key, anthropic ? fake.anthropic_base_url() : fake.base_url() + "/",
                         anthropic ? "claude-sonnet-4" : "deepseek-reasoner", "off", false};
  auto r = stream_completion(client, cfg, kConversation, task);
  // The fake is destroyed on return, so its recorded requests are copied into the result's vector
  // first.
  return {std::move(r), events_text(sink), fake.requests()};
}

// One row of a stream table: the canned reply, which format the worker is configured for, and the
// expected outcome. `events` uses the events_text form and is empty when the sink should receive
// nothing.
struct StreamCase {
  std::string name;
  FakeReply reply;
  bool anthropic;
  std::string result;  // the reply, or the error text
  bool ok;
  std::string events;
};

// Runs every row through call_fake with one shared sink. It checks success, the reply or error
// text, and the rendered events, labelling any failure with the row's name.
template <std::size_t N>
void expect_streams(const StreamCase (&cases)[N]) {
  testing::RecordingSink sink;
  for (const auto& c : cases) {
    auto r = call_fake(sink, c.reply, c.anthropic);
    EXPECT_EQ(r.reply.has_value(), c.ok) << c.name;
    // On failure the error's text is compared, so `result` holds either kind of outcome.
    EXPECT_EQ(r.reply ? *r.reply : r.reply.error().text, c.result) << c.name;
    EXPECT_EQ(r.events, c.events) << c.name;
  }
}

// The bytes of a stream cut into pieces at these offsets.
std::vector<std::string> split_at(const std::string& s, std::vector<std::size_t> cuts) {
  // Cuts are taken in ascending order, each piece running from the previous cut to this one.
  // "abcdef" cut at {2, 4} gives "ab", "cd", "ef".
  std::vector<std::string> out;
  std::size_t from = 0;
  for (auto c : cuts) {
    out.push_back(s.substr(from, c - from));
    from = c;
  }
  // The tail after the last cut is always added, so n cuts give n + 1 pieces and an empty list
  // returns s whole.
  out.push_back(s.substr(from));
  return out;
}

// Short hand-made streams, each isolating one rule of the reply reader.
TEST(StreamCompletion, StreamsAgainstTheFake) {
  using testing::anthropic_text;
  using testing::anthropic_thinking;
  using testing::openai_reasoning;
  using testing::openai_text;
  // The text holds a two-byte and a three-byte UTF-8 sequence. in_e lands after the first byte of
  // the first sequence and in_dash after the second byte of the second, so both cuts fall inside a
  // character.
  const std::string accented = openai_text("caf\xC3\xA9 \xE2\x80\x94 ok");
  const std::size_t in_e = accented.find("\xC3\xA9") + 1;
  const std::size_t in_dash = accented.find("\xE2\x80\x94") + 2;
  // All three pieces belong to one data line, so the reader has to hold them until the newline
  // arrives. The expected events show one partial event with the whole text and never a broken
  // character.
  auto split_reply = FakeReply::sse(split_at(accented, {in_e, in_dash}));
  split_reply.chunk_delay = 20ms;  // so the pieces reach the client apart
  // A "[DONE]" line does not end reading, and "data:" works without a space. CRLF, comment and
  // "event:" lines are handled, but a last line without LF is dropped. Pure markup raises no
  // event; visible text is shown with trailing markup held back and the final event trimmed. Empty
  // reasoning still yields an event, and a non-JSON data line is skipped. Error events fail the
  // call after partial text. HTTP errors report the status, then the error message or the whole
  // body. An empty stream succeeds with "".
  const StreamCase cases[] = {
      {"character split across chunks", split_reply, false,
       "caf\xC3\xA9 \xE2\x80\x94 ok", true, "T1~:caf\xC3\xA9 \xE2\x80\x94 ok | T1:caf\xC3\xA9 \xE2\x80\x94 ok"},
      {"[DONE] mid-stream and a data line without a space",
       FakeReply::sse({openai_text("a"), "data: [DONE]\n\n", R"(data:{"choices":[{"delta":{"content":"b"}}]})" "\n\n"}),
       false, "ab", true, "T1~:a | T1~:ab | T1:ab"},
      {"CRLF lines and comments",
       FakeReply::sse({": keep-alive\r\n\r\n", "event: x\r\n" + openai_text("a").substr(0, openai_text("a").size() - 2) +
                                                 "\r\n\r\n"}),
       false, "a", true, "T1~:a | T1:a"},
      {"last line without LF is not read",
       FakeReply::sse({openai_text("a"), R"(data: {"choices":[{"delta":{"content":"b"}}]})"}), false, "a", true,
       "T1~:a | T1:a"},
      {"markup only", FakeReply::sse({openai_text("<read_"), openai_text("file><path>a</path></read_file>")}), false,
       "<read_file><path>a</path></read_file>", true, ""},
      {"visible text before markup",
       FakeReply::sse({openai_text(" Hel"), openai_text("lo <rea"), openai_text("d_file><path>a</path></read_file>")}),
       false, " Hello <read_file><path>a</path></read_file>", true, "T1~: Hel | T1~: Hello  | T1:Hello"},
      {"reasoning first, empty reasoning still emitted",
       FakeReply::sse({openai_reasoning("r1"), openai_reasoning(""), openai_text("x"), "data: not json\n\n"}), false,
       "x", true, "R2:r1 | R2:r1 | T1~:x | T1:x"},
      {"anthropic thinking and text",
       FakeReply::sse({"event: message_start\ndata: {\"type\":\"message_start\"}\n\n", anthropic_thinking("hm"),
                       anthropic_text("Hi"), "data: {\"type\":\"message_stop\"}\n\n"}),
       true, "Hi", true, "R2:hm | T1~:Hi | T1:Hi"},
      {"anthropic error event", FakeReply::sse({anthropic_text("x"),
                                                R"(data: {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"
                                                "\n\n"}),
       true, "stream error: Overloaded", false, "T1~:x"},
      {"openai error chunk", FakeReply::sse({R"(data: {"error":{"message":"boom","code":500}})" "\n\n"}), false,
       "stream error: boom", false, ""},
      {"401 with a JSON error", FakeReply::json(401, {{"error", {{"message", "bad key"}, {"type", "auth"}}}}), false,
       "Provider error (401 Unauthorized): bad key", false, ""},
      {"502 with a text body", FakeReply::text(502, "upstream down"), false,
       "Provider error (502 Bad Gateway): upstream down", false, ""},
      {"400 JSON without message", FakeReply::json(400, {{"error", "x"}}), true,
       R"(Provider error (400 Bad Request): {"error":"x"})", false, ""},
      {"empty stream", FakeReply::sse({}), false, "", true, ""},
  };
  expect_streams(cases);
}

// A stream as a provider really writes it, cut into pieces every `step` bytes, so lines, JSON texts
// and UTF-8 characters arrive split at odd places.
FakeReply written_in_pieces(const std::string& body, std::size_t step, std::string content_type = "text/event-stream") {
  // Cuts fall at step, 2·step and so on while below the size. A 20-byte body with step 7 gives
  // pieces of 7, 7 and 6 bytes; a body no longer than step goes as one piece.
  std::vector<std::size_t> cuts;
  for (std::size_t at = step; at < body.size(); at += step) cuts.push_back(at);
  auto reply = FakeReply::sse(split_at(body, cuts));
  // Replacing the content type lets the same piece-wise delivery carry JSON and HTML bodies as
  // well as event streams.
  reply.content_type = std::move(content_type);
  return reply;
}

// One chat-completion chunk with the fields real providers put around the delta.
std::string chunk(std::string_view delta, std::string_view finish = "null", std::string_view extra = "") {
  // `finish` is pasted as a raw JSON literal, such as null or a quoted "stop". `extra` is a
  // leading-comma fragment placed after the choices array, such as a usage object.
  return R"(data: {"id":"chatcmpl-9x","object":"chat.completion.chunk","created":1735000000,"model":"m",)"
         R"("system_fingerprint":"fp_1","choices":[{"index":0,"delta":)" +
         std::string(delta) + R"(,"logprobs":null,"finish_reason":)" + std::string(finish) + "}]" +
         std::string(extra) + "}\n\n";
}

// Streams shaped like those real services send, with comments, usage chunks and service-specific
// fields, delivered in small uneven pieces.
TEST(StreamCompletion, RealProviderStreams) {
  // The first chunk's empty reasoning_content still yields an "R2:" event, and a null content adds
  // no text.
  const std::string deepseek_reasoner =
      ": keep-alive\n\n" + chunk(R"({"role":"assistant","content":null,"reasoning_content":""})") +
      chunk(R"({"content":null,"reasoning_content":"Fine \u2014 "})") +
      chunk(R"({"content":null,"reasoning_content":"read it."})") +
      chunk(R"({"content":"Reading ","reasoning_content":null})") +
      chunk(R"({"content":"caf\u00e9. <read_file><path>lib/main.dart</path></read_file>","reasoning_content":null})") +
      chunk(R"({"content":"","reasoning_content":null})", R"("stop")",
            R"(,"usage":{"prompt_tokens":10,"completion_tokens":9,"total_tokens":19,)"
            R"("completion_tokens_details":{"reasoning_tokens":4}})") +
      "data: [DONE]\n\n";
  // The last data chunk has an empty choices array and only usage; it is skipped rather than
  // failing the call.
  const std::string openai_usage_last =
      chunk(R"({"role":"assistant","content":"","refusal":null})") + chunk(R"({"content":"Hi"})") +
      chunk("{}", R"("stop")") +
      R"(data: {"id":"chatcmpl-9x","object":"chat.completion.chunk","created":1735000000,"model":"m","choices":[],)"
      R"("usage":{"prompt_tokens":5,"completion_tokens":1,"total_tokens":6}})" "\n\n"
      "data: [DONE]\n\n";
  // Reasoning arrives both in "reasoning" and in reasoning_details. The expected "Plan it." shows
  // it is taken once.
  const std::string openrouter =
      ": OPENROUTER PROCESSING\n\n: OPENROUTER PROCESSING\n\n" +
      chunk(R"({"role":"assistant","content":"","reasoning":"Plan","reasoning_details":[{"type":"reasoning.text","text":"Plan"}]})") +
      chunk(R"({"role":"assistant","content":"","reasoning":" it.","reasoning_details":[]})") +
      chunk(R"({"role":"assistant","content":"Done","reasoning":null})") +
      chunk(R"({"role":"assistant","content":""})", R"("stop")", R"(,"usage":{"prompt_tokens":1,"completion_tokens":2}})") +
      "data: [DONE]\n\n";
  // A top-level error object next to choices fails the call with its message, after the partial
  // text was already shown.
  const std::string openrouter_failed =
      ": OPENROUTER PROCESSING\n\n" + chunk(R"({"role":"assistant","content":"Par"})") +
      R"(data: {"id":"gen-1","object":"chat.completion.chunk","created":1735000000,"model":"m","provider":"X",)"
      R"("error":{"code":502,"message":"Provider disconnected unexpectedly"},)"
      R"("choices":[{"index":0,"delta":{"content":""},"finish_reason":"error"}]})" "\n\n";
  const std::string ollama_thinking =
      chunk(R"({"role":"assistant","content":"","reasoning":"Let"})") +
      chunk(R"({"role":"assistant","content":"","reasoning":" me see"})") +
      chunk(R"({"role":"assistant","content":"Sure."})") + chunk(R"({"role":"assistant","content":""})", R"("stop")") +
      "data: [DONE]\n\n";
  // Service-specific fields beside choices are ignored, and reasoning may come in a delta with no
  // content at all.
  const std::string groq =
      chunk(R"({"role":"assistant","content":null})", "null", R"(,"x_groq":{"id":"req_1"})") +
      chunk(R"({"reasoning":"Think."})") + chunk(R"({"content":"Ok"})") +
      chunk("{}", R"("stop")", R"(,"x_groq":{"id":"req_1","usage":{"queue_time":0.01,"total_tokens":9}})") +
      "data: [DONE]\n\n";
  // A local model served without a reasoning parser thinks aloud in the reply, tags split across events;
  // a call it drafts while thinking is no part of the reply.
  const std::string inline_think =
      chunk(R"({"role":"assistant","content":"\n<thi"})") + chunk(R"({"content":"nk>Maybe <write_to_file><path>a</path>"})") +
      chunk(R"({"content":"</write_to_file> first.</th"})") + chunk(R"({"content":"ink>\n\nReading. <read_file>"})") +
      chunk(R"({"content":"<path>lib/main.dart</path></read_file>"})") + chunk("{}", R"("stop")") + "data: [DONE]\n\n";
  // Finish reason "length" arrives inside the think block, so there is no reply text. The
  // held-back start of a closing tag is handed to reasoning at the end.
  const std::string think_cut_off = chunk(R"({"content":"<think>Still going</thi"})") + chunk("{}", R"("length")");
  // "<th" could begin "<think>" until the next piece shows "<three>". Once the reply has started
  // as text, a later "<think>" stays plain text.
  const std::string think_later = chunk(R"({"content":"<th"})") + chunk(R"({"content":"ree> is a tag; <think>x</think>"})");
  // The reply ends while still looking like a think tag's start; it is kept as reply text.
  const std::string only_a_start = chunk(R"({"content":"<thi"})");
  // What a model asked not to think writes all the same: an empty block, no reasoning to show.
  const std::string empty_think = chunk(R"({"content":"<think>\n"})") + chunk(R"({"content":"\n</think>\n\nHello."})");
  // Both reasoning spellings carry the same text in one delta.
  const std::string both_spellings = chunk(R"({"reasoning_content":"once","reasoning":"once"})") + chunk(R"({"content":"x"})");
  // CRLF line ends and no "[DONE]"; with one-byte pieces, the end of the body is what ends the
  // stream.
  const std::string crlf_no_done = std::string(": ping\r\n\r\n") + "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\n" +
                                   "data: {\"choices\":[{\"delta\":{\"content\":\"\xC3\xA9\"}}]}\r\n\r\n";
  // Cut off in the middle of a tool call. The unfinished markup stays in the returned reply but
  // never reaches the events.
  const std::string cut_at_length = chunk(R"({"content":"I will write <write_to_file><path>a</path><content>par"})") +
                                    chunk("{}", R"("length")") + "data: [DONE]\n\n";
  // "event:" lines before each data line, a ping, and a signature delta; the signature adds
  // nothing to reasoning or reply.
  const std::string anthropic_thinking =
      "event: message_start\n"
      R"(data: {"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant","content":[],)"
      R"("model":"claude-sonnet-4","stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":11,"output_tokens":1}}})"
      "\n\n"
      "event: content_block_start\n"
      R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":"","signature":""}})"
      "\n\n"
      "event: ping\ndata: {\"type\": \"ping\"}\n\n"
      "event: content_block_delta\n"
      R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"Hmm \u2014 ok"}})"
      "\n\n"
      "event: content_block_delta\n"
      R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"EqQBCgIYAhIM1gbcDa9GJwZA2b3hGgxBdjrkzLoky3dl1pkiMOYds"}})"
      "\n\n"
      "event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
      "event: content_block_start\n"
      R"(data: {"type":"content_block_start","index":1,"content_block":{"type":"text","text":""}})"
      "\n\n"
      "event: content_block_delta\n"
      R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"Hello"}})"
      "\n\n"
      "event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":1}\n\n"
      "event: message_delta\n"
      R"(data: {"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":6}})"
      "\n\n"
      "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
  // A text delta arrives with no content_block_start before it, followed by an error event.
  const std::string anthropic_overloaded =
      "event: message_start\n"
      R"(data: {"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant","content":[]}})"
      "\n\n"
      "event: content_block_delta\n"
      R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}})"
      "\n\n"
      "event: error\n"
      R"(data: {"type":"error","error":{"details":null,"type":"overloaded_error","message":"Overloaded"}})"
      "\n\n";
  // llama.cpp's server (builds of 2025) reports a failure at 200 in a field of its own.
  const std::string llama_cpp_error =
      "error: {\"code\":400,\"message\":\"the request exceeds the available context size. try increasing the "
      "context size or enable context shift\",\"type\":\"invalid_request_error\"}\n\ndata: [DONE]\n\n";
  // LM Studio answers a path it does not serve (the base URL without /v1) with 200 and a JSON error.
  const std::string lm_studio_wrong_path = R"j({"error":"Unexpected endpoint or method. (POST /chat/completions)"})j";
  // A captive portal's page, sent with 200 to any request until the user signs in.
  const std::string sign_in_page =
      "\r\n<!DOCTYPE html>\n<html><head><title>Hotel Wi-Fi</title></head><body><form action=\"/login\">"
      "<p>Welcome! Accept the terms to get online.</p><button>Connect</button></form></body></html>\n";
  // A server that ignores "stream" and answers with the whole completion.
  const std::string whole_completion =
      R"({"id":"chatcmpl-1","object":"chat.completion","created":1735000000,"model":"m","choices":[{"index":0,)"
      R"("message":{"role":"assistant","content":"All done.","reasoning_content":"Quick."},"finish_reason":"stop"}]})";

  // Piece sizes differ per row, so cuts land in different places. The last three rows work at HTTP
  // level. A 200 answer whose JSON error is a plain string is reported with the whole body. An
  // HTML page gets a fixed hint about the base URL or network sign-in. A whole JSON completion is
  // accepted in place of a stream, including its reasoning_content.
  const StreamCase cases[] = {
      {"DeepSeek reasoner", written_in_pieces(deepseek_reasoner, 7), false,
       "Reading caf\xC3\xA9. <read_file><path>lib/main.dart</path></read_file>", true,
       "R2: | R2:Fine \xE2\x80\x94  | R2:Fine \xE2\x80\x94 read it. | T1~:Reading  | T1~:Reading caf\xC3\xA9.  | "
       "T1:Reading caf\xC3\xA9."},
      {"OpenAI usage chunk with no choices", written_in_pieces(openai_usage_last, 5), false, "Hi", true,
       "T1~:Hi | T1:Hi"},
      {"OpenRouter reasoning and comments", written_in_pieces(openrouter, 11), false, "Done", true,
       "R2:Plan | R2:Plan it. | T1~:Done | T1:Done"},
      {"OpenRouter error mid-stream", written_in_pieces(openrouter_failed, 13), false,
       "stream error: Provider disconnected unexpectedly", false, "T1~:Par"},
      {"Ollama thinking", written_in_pieces(ollama_thinking, 3), false, "Sure.", true,
       "R2:Let | R2:Let me see | T1~:Sure. | T1:Sure."},
      {"Groq", written_in_pieces(groq, 9), false, "Ok", true, "R2:Think. | T1~:Ok | T1:Ok"},
      {"reasoning written into the reply", written_in_pieces(inline_think, 5), false,
       "Reading. <read_file><path>lib/main.dart</path></read_file>", true,
       "R2:Maybe <write_to_file><path>a</path> | R2:Maybe <write_to_file><path>a</path></write_to_file> first. | "
       "T1~:Reading.  | T1:Reading."},
      {"reasoning in the reply, cut off", written_in_pieces(think_cut_off, 9), false, "", true,
       "R2:Still going | R2:Still going</thi"},
      {"a think tag that does not open the reply", written_in_pieces(think_later, 4), false,
       "<three> is a tag; <think>x</think>", true, "T1~:<three> is a tag; <think>x</think> | T1:<three> is a tag; <think>x</think>"},
      {"an empty think block", written_in_pieces(empty_think, 3), false, "Hello.", true, "T1~:Hello. | T1:Hello."},
      {"a reply that is only the start of a think tag", written_in_pieces(only_a_start, 4), false, "<thi", true, "T1~:<thi | T1:<thi"},
      {"reasoning in both spellings counts once", written_in_pieces(both_spellings, 64), false, "x", true,
       "R2:once | T1~:x | T1:x"},
      {"CRLF, no [DONE], a character split", written_in_pieces(crlf_no_done, 1), false, "a\xC3\xA9", true,
       "T1~:a | T1~:a\xC3\xA9 | T1:a\xC3\xA9"},
      {"cut off at the length limit", written_in_pieces(cut_at_length, 17), false,
       "I will write <write_to_file><path>a</path><content>par", true, "T1~:I will write  | T1:I will write"},
      {"Anthropic thinking, signature and ping", written_in_pieces(anthropic_thinking, 7), true, "Hello", true,
       "R2:Hmm \xE2\x80\x94 ok | T1~:Hello | T1:Hello"},
      {"Anthropic overloaded mid-stream", written_in_pieces(anthropic_overloaded, 5), true,
       "stream error: Overloaded", false, "T1~:Hel"},
      {"llama.cpp error field", written_in_pieces(llama_cpp_error, 6), false,
       "stream error: the request exceeds the available context size. try increasing the context size or enable "
       "context shift",
       false, ""},
      {"LM Studio at a path it does not serve", written_in_pieces(lm_studio_wrong_path, 1000, "application/json; charset=utf-8"),
       false, "Provider error (200 OK): " + lm_studio_wrong_path, false, ""},
      {"a network's sign-in page", written_in_pieces(sign_in_page, 100, "text/html; charset=utf-8"), false,
       "Provider error (200 OK): the address answered with a web page, not the model's reply: check the base URL, "
       "or sign in to the network first",
       false, ""},
      {"a whole completion instead of a stream", written_in_pieces(whole_completion, 40, "application/json"), false,
       "All done.", true, "R2:Quick. | T1~:All done. | T1:All done."},
  };
  expect_streams(cases);
}

// Records what the worker hands the sink, as it hands it.
class PieceSink final : public platform::EventSink {
 public:
  // Logs the name and the payload's JSON text.
  void emit(std::string_view name, const Json& payload) override { log.push_back(std::string(name) + " " + payload.dump()); }
  // Logs the piece's coordinates: the block, the member, the offset in that member where this
  // piece starts, and the piece text.
  void append(std::string_view name, const Json& payload, const platform::TextPiece& p) override {
    log.push_back(std::string(name) + " " + payload.dump() + " +" + std::string(p.block) + "." + std::string(p.member) +
                  "@" + std::to_string(p.offset) + ":" + std::string(p.piece));
  }
  // Logs the end of one block's stream.
  void end_stream(std::string_view block) override { log.push_back("end " + std::string(block)); }
  std::vector<std::string> log;
};

// Watches the raw sink calls instead of rendered events. Text takes id 1 and reasoning id 2,
// although reasoning arrives first. Each block is named by the task id and the event id, and
// pieces are appended at running offsets. The empty reasoning piece sits at 4, the length of
// "Thin", and does not move the offset. One emit with partial false and the whole trimmed text
// finishes the reply, and then both blocks' streams end, text first.
TEST(StreamCompletion, HandsTheSinkEachPieceOnceAndEndsItsStreams) {
  using testing::openai_reasoning;
  using testing::openai_text;
  FakeProvider fake;
  // The text pieces are split so that "<rea" might still begin a tool call.
  fake.push(FakeReply::sse({openai_reasoning("Thin"), openai_reasoning(""), openai_reasoning("k."), openai_text("Hel"),
                            openai_text("lo <rea"), openai_text("d_file><path>a</path></read_file>")}));
  PieceSink sink;
  std::uint64_t ids = 0;
  ModelCallTask task{sink, "t1", ids, platform::new_cancel_flag()};
  platform::HttpClient client;
  // A four-field config with the fake's base URL as it comes, without an added slash.
  auto r = stream_completion(client, {"k", fake.base_url(), "m", "off"}, kConversation, task);
  ASSERT_TRUE(r) << r.error().text;
  // Common prefix of each reasoning append; the payload's content stays empty and the text travels
  // in the piece.
  const std::string reasoning = R"(worker-event {"task_id":"t1","type":"reasoning","id":2,"content":""} +t1/2.content@)";
  // Common prefix of each text append, marked partial; only the final emit carries the content.
  const std::string text = R"(worker-event {"task_id":"t1","type":"text","id":1,"content":"","partial":true} +t1/1.content@)";
  EXPECT_EQ(sink.log, (std::vector<std::string>{
                          reasoning + "0:Thin",
                          reasoning + "4:",
                          reasoning + "4:k.",
                          text + "0:Hel",
                          // "<rea" may still become markup: it is held back, and once it does it never shows.
                          text + "3:lo ",
                          R"(worker-event {"task_id":"t1","type":"text","id":1,"content":"Hello","partial":false})",
                          "end t1/1",
                          "end t1/2",
                      }));
}

// Both calls use an empty key. For chat completions an authorization header starting with "Bearer"
// is still sent; value_or("x") makes a missing header fail.
TEST(StreamCompletion, SendsTheRequestOfItsKind) {
  testing::RecordingSink sink;
  auto openai = call_fake(sink, testing::openai_stream({"a"}), false, "");
  ASSERT_EQ(openai.requests.size(), 1u);
  EXPECT_EQ(openai.requests[0].path, "/chat/completions");
  EXPECT_EQ(openai.requests[0].header("content-type"), "application/json");
  EXPECT_TRUE(openai.requests[0].header("authorization").value_or("x").starts_with("Bearer"));
  // Reasoning is "off" in call_fake, so no reasoning_effort is sent.
  EXPECT_EQ(openai.requests[0].body, openai_body("deepseek-reasoner", ""));

  auto anthropic = call_fake(sink, testing::anthropic_stream({"a"}), true, "");
  ASSERT_EQ(anthropic.requests.size(), 1u);
  const auto& req = anthropic.requests[0];
  // The fake's Anthropic base URL carries "/api.anthropic.com" as a path, which matches the
  // URL-based choice of format shown in the gateway row. "/v1/messages" follows it.
  EXPECT_EQ(req.path, "/api.anthropic.com/v1/messages");
  EXPECT_EQ(req.header("x-api-key").value_or(""), "");  // the fake's server drops empty values
  // The Anthropic request carries a fixed API version header and a beta header for prompt caching.
  EXPECT_EQ(req.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(req.header("anthropic-beta"), "prompt-caching-2024-07-31");
  // 8192 because reasoning is "off", so no thinking budget is added.
  EXPECT_EQ(req.json()["max_tokens"], 8192);
}

// Two ways the transport can fail: nothing listens, or the connection drops after some data.
TEST(StreamCompletion, TransportFailures) {
  testing::RecordingSink sink;
  std::uint64_t ids = 0;
  ModelCallTask task{sink, "t1", ids, platform::new_cancel_flag()};
  platform::HttpClient client;
  // A loopback port with no listener, so the connection is refused before any response.
  const WorkerConfig down{"k", "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()), "m", "off"};
  auto r = stream_completion(client, down, kConversation, task);
  ASSERT_FALSE(r);
  // Connection failures carry this prefix, unlike the "stream error: " of a reply that broke off.
  EXPECT_TRUE(r.error().text.starts_with("LLM request failed: ")) << r.error().text;

  FakeProvider fake;
  auto dropped = FakeReply::sse({testing::openai_text("a")});
  dropped.drop = true;
  fake.push(dropped);
  // The same task and id counter are reused, so the final count covers both calls together.
  r = stream_completion(client, {"k", fake.base_url(), "m", "off"}, kConversation, task);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("stream error: ")) << r.error().text;
  // Only the partial event for "a" was sent; a broken stream gets no final text event.
  EXPECT_EQ(events_text(sink), "T1~:a");
  EXPECT_EQ(ids, 2u);  // the refused first call took no ids
}

// Cancellation has to interrupt both waits: the wait for the response head, and the wait for more
// body after the first data.
TEST(StreamCompletion, CancelEndsAWaitPromptly) {
  // The fake would hold each reply for a minute; its stop at the end of the test releases it.
  auto delayed_head = testing::openai_stream({"a"});
  delayed_head.head_delay = 60s;
  auto stalled = FakeReply::sse({testing::openai_text("a")});
  stalled.stall = 60s;
  // Each pass builds its own sink, fake, task and client, so the second reply does not see the
  // first one's state.
  for (auto& reply : {delayed_head, stalled}) {
    testing::RecordingSink sink;
    FakeProvider fake;
    fake.push(reply);
    std::uint64_t ids = 0;
    ModelCallTask task{sink, "t1", ids, platform::new_cancel_flag()};
    platform::HttpClient client;
    std::chrono::steady_clock::time_point cancelled_at;
    // After 300ms, while stream_completion is blocked, another thread records the time and sets
    // the task's cancel flag.
    std::thread canceller([&] {
      std::this_thread::sleep_for(300ms);
      cancelled_at = std::chrono::steady_clock::now();
      task.cancel->store(true);
    });
    auto r = stream_completion(client, {"k", fake.base_url(), "m", "off"}, kConversation, task);
    const auto returned_at = std::chrono::steady_clock::now();
    // Joining before reading cancelled_at orders the canceller's write before this read.
    canceller.join();
    ASSERT_FALSE(r);
    // A cancelled call fails with exactly "Cancelled", with no prefix.
    EXPECT_EQ(r.error().text, "Cancelled");
    // Ended by the cancel, not by the reply: far sooner than the minute, even on a busy machine.
    EXPECT_LT(returned_at - cancelled_at, 20s);
  }
}

}  // namespace
}  // namespace zorv::worker
