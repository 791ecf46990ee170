/*
 * Checks that read_stream_event, which reads one streamed provider payload, agrees with parsing
 * the whole payload as a document and then taking the error or else the delta. Fixed payloads
 * cover both provider styles, odd shapes, duplicate keys, escapes and malformed input. A seeded
 * random test then edits well-formed payloads so the two readings are compared on near-miss inputs
 * too.
 */
#include <gtest/gtest.h>

#include <random>

#include "worker/provider.h"

namespace zorv::worker {
namespace {

// What the full reading gives: parse the document, then the error, then the delta.
std::optional<StreamEvent> by_document(bool openai_style, std::string_view payload) {
  // Parses without exceptions; a failed parse gives a discarded value, reported as not json.
  const Json j = Json::parse(payload.begin(), payload.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  StreamEvent e;
  e.error = stream_error_message(j);
  // An error takes precedence: the delta is extracted only when no error message was found.
  if (!e.error) e.delta = extract_stream_delta(openai_style, j);
  return e;
}

std::string show(const std::optional<StreamEvent>& e) {
  if (!e) return "not json";
  // Absent fields print as a dash and present ones are quoted, so an absent field and an empty
  // string compare differently.
  auto opt = [](const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : std::string("-"); };
  return "text=" + opt(e->delta.text) + " reasoning=" + opt(e->delta.reasoning) + " error=" + opt(e->error);
}

const std::vector<std::string> kPayloads = {
    R"({"choices":[{"index":0,"delta":{"content":"Hi \"there\"\n\t\\ \/ caf\u00e9 \ud83d\ude00"}}]})",
    R"({"choices":[{"delta":{"reasoning_content":"","content":null}}]})",
    R"({"choices":[{"delta":{"content":1,"reasoning_content":"r"}},{"delta":{"content":"second"}}]})",
    R"({"choices":[],"x":[1,2,{"a":[true,false,null]}]})",
    R"({"choices":[{"delta":"text"}]})",
    R"({"choices":{"delta":{"content":"not a list"}}})",
    R"({"choices":[{"delta":{"content":"a"},"delta":{"reasoning_content":"b"}}]})",
    R"({"choices":[{"delta":{"content":"a","content":"b"}}]})",
    R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"é — ok"}})",
    R"({"delta":{"thinking":"hm","text":""},"type":"content_block_delta"})",
    R"({"type":"content_block_start","delta":{"text":"no"}})",
    R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
    R"({"type":"error"})",
    R"({"type":"error","error":null})",
    R"({"error":{"message":"boom","code":500}})",
    R"({"error":"plain"})",
    R"({"error":{"code":500}})",
    R"({"error":[1,2]})",
    R"({"error":{"message":7}})",
    R"({"error":null,"choices":[{"delta":{"content":"ok"}}]})",
    R"([{"choices":[{"delta":{"content":"array root"}}]}])",
    R"("text root")",
    R"(  {"choices" : [ { "delta" : { "content" : "spaces" } } ] }  )",
    R"({"n":-0.5e+10,"m":0,"k":12.25E-3,"choices":[{"delta":{"content":"nums"}}]})",
    "{\"choices\":[{\"delta\":{\"content\":\"\xE4\xB8\xAD\xE6\x96\x87\"}}]}",
    R"({"a":01})", R"({"a":-})", R"({"a":1.})", R"({"a":.5})", R"({"a":"x)", R"({"a":"\x"})", R"({"a":tru})",
    R"({"a":1,})", R"({"a" 1})", R"({"a":1}})", R"({"a":1} x)", "", "   ", R"({"a":"ctl)" "\x01" R"("})",
    R"({"a":"\ud800"})", "{\"a\":\"\xFF\"}", R"([1,2)", R"({"a":[}]})",
};

TEST(ReadStreamEvent, SameAsTheFullReading) {
  // Every payload is read in both styles, so each shape is compared under both extraction rules.
  for (bool openai : {true, false})
    for (const auto& p : kPayloads) EXPECT_EQ(show(read_stream_event(openai, p)), show(by_document(openai, p))) << p;
}

TEST(ReadStreamEvent, SameAsTheFullReadingOnMutatedPayloads) {
  // A fixed seed keeps the 4000 rounds reproducible. The alphabet holds structural characters and
  // pieces of literals and numbers, so edits tend to land on tokenizer edge cases.
  std::mt19937 rng(11);
  const std::string alphabet = "{}[]\":,\\ nu0-1.eE\"tfal";
  for (int round = 0; round < 4000; ++round) {
    // Only the first 25 payloads are edited, since those are the well-formed ones. Each gets one
    // to three erase, insert or replace edits.
    std::string p = kPayloads[rng() % 25];
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !p.empty(); ++e) {
      const std::size_t at = rng() % p.size();
      switch (rng() % 3) {
        case 0: p.erase(at, 1); break;
        case 1: p.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        default: p[at] = alphabet[rng() % alphabet.size()]; break;
      }
    }
    const bool openai = rng() % 2;
    ASSERT_EQ(show(read_stream_event(openai, p)), show(by_document(openai, p))) << p;
  }
}

}  // namespace
}  // namespace zorv::worker
