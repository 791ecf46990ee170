/*
 * read_stream_event reads a stream event in one pass and is checked against by_document, a
 * reference built on the JSON library. The checks use fixed payloads, seeded mutations of them,
 * edge cases on NUL bytes, byte-order marks and number range, and randomly generated events. Both
 * readers are compared through show, so an empty text and an absent one count as different.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/json_texts.h"
#include "model/stream_event.h"

namespace zorv::model {
namespace {

// What the full reading gives: parse the document, then the error, then the delta.
std::optional<StreamEvent> by_document(bool openai_style, std::string_view payload) {
  // With a null callback and exceptions turned off, the library returns a discarded value for bad
  // input instead of throwing, and that becomes "not json".
  const Json j = Json::parse(payload.begin(), payload.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  StreamEvent e;
  e.error = stream_error_message(j);
  // The delta is read only when there is no error, so an event with an error never reports text or
  // reasoning as well.
  if (!e.error) e.delta = extract_stream_delta(openai_style, j);
  return e;
}

std::string show(const std::optional<StreamEvent>& e) {
  if (!e) return "not json";
  // Present strings are quoted and absent ones shown as "-", so "" and nullopt print differently.
  auto opt = [](const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : std::string("-"); };
  return "text=" + opt(e->delta.text) + " reasoning=" + opt(e->delta.reasoning) + " error=" + opt(e->error);
}

// Well-formed events of both shapes, duplicate keys, wrong types and roots that are not objects,
// then malformed JSON from the second "{\"a\"" row on.
const std::vector<std::string> kPayloads = {
    R"({"choices":[{"index":0,"delta":{"content":"Hi \"there\"\n\t\\ \/ caf\u00e9 \ud83d\ude00"}}]})",
    R"({"choices":[{"delta":{"reasoning_content":"","content":null}}]})",
    R"({"choices":[{"delta":{"content":1,"reasoning_content":"r"}},{"delta":{"content":"second"}}]})",
    R"({"choices":[],"x":[1,2,{"a":[true,false,null]}]})",
    R"({"choices":[{"delta":"text"}]})",
    R"({"choices":{"delta":{"content":"not a list"}}})",
    R"({"choices":[{"delta":{"content":"a"},"delta":{"reasoning_content":"b"}}]})",
    R"({"choices":[{"delta":{"content":"","reasoning":"r","reasoning_details":[{"text":"r"}]}}]})",
    R"({"choices":[{"delta":{"reasoning":"alt","reasoning_content":"first"}}]})",
    R"({"choices":[{"delta":{"reasoning_content":null,"reasoning":"alt"}}]})",
    R"({"choices":[{"delta":{"reasoning":"a"},"delta":{"content":"b"}}]})",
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
  // Every payload is read in both modes, so each reader's choice between the two shapes is
  // compared too.
  for (bool openai : {true, false})
    for (const auto& p : kPayloads) EXPECT_EQ(show(read_stream_event(openai, p)), show(by_document(openai, p))) << p;
}

TEST(ReadStreamEvent, SameAsTheFullReadingOnMutatedPayloads) {
  // A fixed seed makes every round repeat exactly, so a failing payload can be reproduced.
  std::mt19937 rng(11);
  // JSON punctuation plus fragments of numbers and literals, so an edit tends to produce nearly
  // valid JSON.
  const std::string alphabet = "{}[]\":,\\ nu0-1.eE\"tfal";
  for (int round = 0; round < 4000; ++round) {
    // Only the first 25 payloads serve as seeds.
    std::string p = kPayloads[rng() % 25];
    const int edits = 1 + static_cast<int>(rng() % 3);
    // The emptiness check keeps rng() % p.size() from dividing by zero after erasures.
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

// Where the one-pass reader and the JSON library once parted. The library skips a byte-order mark
// and ends its input at a NUL outside a text, whether or not an escape sends the reader to it, and
// refuses a number that overflows a double.
TEST(ReadStreamEvent, AcceptsExactlyWhatTheJsonLibraryAccepts) {
  // Both prefixes stop just after "\"n\":", so each case adds its own number and closing.
  const std::string plain = R"({"choices":[{"delta":{"content":"a"}}],"n":)";
  const std::string escaped = R"({"choices":[{"delta":{"content":"\u0061"}}],"n":)";
  // The NUL is added as a one-character string because a literal would end at it.
  auto nul = [](std::string_view s) { return std::string(s) + std::string(1, '\0'); };
  struct Case {
    const char* what;
    std::string payload;
    bool json;
  };
  const Case cases[] = {
      {"NUL and junk after the event", nul(plain + "1}") + "junk", true},
      {"NUL and junk after an event with an escape", nul(escaped + "1}") + "junk", true},
      {"NUL after white space, then a second document", nul(plain + "1} ") + "{\"a\":1}", true},
      {"NUL right after a number", nul("12") + "34", true},
      {"NUL inside the event", nul(plain) + "1}", false},
      {"NUL inside a text", nul(R"({"choices":[{"delta":{"content":"a)") + R"("}}]})", false},
      {"NUL inside a literal", nul(plain + "tr") + "ue}", false},
      {"NUL alone", nul(""), false},
      {"byte-order mark", "\xEF\xBB\xBF" + plain + "1}", true},
      {"byte-order mark and NUL", nul("\xEF\xBB\xBF" + escaped + "1}") + "x", true},
      {"byte-order mark after white space", " \xEF\xBB\xBF" + plain + "1}", false},
      {"byte-order mark alone", "\xEF\xBB\xBF", false},
      {"number out of range", plain + "1e999}", false},
      {"number out of range with an escape", escaped + "1e999}", false},
      {"negative number out of range", plain + "-1e999}", false},
      {"integer of 400 digits", plain + std::string(400, '9') + "}", false},
      {"rounds to infinity", plain + "1.7976931348623159e308}", false},
      {"a tiny significand with a huge exponent", plain + "0.00001e314}", false},
      {"largest double", plain + "1.7976931348623157e308}", true},
      {"rounds down to the largest double", plain + "1.7976931348623158e308}", true},
      {"a huge significand with a tiny exponent", plain + "1" + std::string(400, '0') + "e-100}", true},
      {"underflow to zero", plain + "1e-999}", true},
      {"integer beyond 64 bits", plain + "18446744073709551616}", true},
      {"zero with a huge exponent", plain + "0e99999999999999999999}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool openai : {true, false}) {
      const auto fast = read_stream_event(openai, c.payload);
      EXPECT_EQ(fast.has_value(), c.json);
      EXPECT_EQ(show(fast), show(by_document(openai, c.payload)));
      // When an accepted event has choices, its content must read "a", including the case where it
      // is written as an escape.
      if (openai && c.json && c.payload.find("choices") != std::string::npos) {
        EXPECT_EQ(fast->delta.text, "a");
      }
    }
  }
}

// Random events and damaged ones (fixed seed): the one-pass reader gives what the full reading gives.
TEST(ReadStreamEvent, SameAsTheFullReadingOnRandomAndDamagedEvents) {
  // Seeded, so the 8000 rounds are the same on every run.
  std::mt19937 rng(2103);
  const std::vector<std::string> keys = {"choices", "delta",   "content", "reasoning_content", "type", "text",
                                         "thinking", "error", "message", "index",             "x"};
  std::size_t json = 0, not_json = 0;
  for (int round = 0; round < 8000; ++round) {
    std::string p;
    // Rounds cycle through fresh random events, damaged random events and damaged fixed payloads.
    switch (round % 3) {
      case 0: p = testing::random_json(rng, keys, 5); break;
      case 1: p = testing::mutate_json(testing::random_json(rng, keys, 5), rng); break;
      default: p = testing::mutate_json(kPayloads[rng() % kPayloads.size()], rng);
    }
    const bool openai = rng() % 2;
    const auto expected = by_document(openai, p);
    ASSERT_EQ(show(read_stream_event(openai, p)), show(expected)) << ::testing::PrintToString(p);
    ++(expected ? json : not_json);
  }
  // Both answers occur often, so neither side of the comparison goes untested.
  EXPECT_GT(json, 2000u);
  EXPECT_GT(not_json, 2000u);
}

}  // namespace
}  // namespace zorv::model
