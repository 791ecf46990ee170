// The JSON text writer against the JSON library's replacing dump of the same values.
#include "base/json_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zorv {
namespace {

// Each string written as a lone value and as a member, in a list with others.
TEST(JsonWriter, StringsAreTheLibrarysReplacingDump) {
  const std::string cases[] = {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      "controls \x01\x08\x09\x0a\x0c\x0d\x1f and \x7f",
      std::string("nul \0 inside", 12),
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      "lone \xff byte",
      "cut \xe2\x82",                 // a character cut at the end
      "cut \xe2\x82 then ascii",      // …and before more text
      "cut \xe2\x82\n then control",  // …and before a control character
      "overlong \xc0\xaf and \xe0\x80\xaf",
      "surrogate \xed\xa0\x80",
      "beyond \xf4\x90\x80\x80",
      "\x80\x80\x80 continuation bytes alone",
      "\xf0\x9f\x98",  // only a cut character
  };
  for (const auto& s : cases) {
    SCOPED_TRACE(::testing::PrintToString(s));
    JsonWriter lone;
    lone.string(s);
    EXPECT_EQ(lone.take(), json_dump(Json(s)));
    JsonWriter list;
    list.begin_array().string(s).begin_object().field("k", s).field(s, true).end_object().string(s).end_array();
    EXPECT_EQ(list.take(), json_dump(Json::array({s, Json{{"k", s}, {s, true}}, s})));
  }
}

TEST(JsonWriter, NumbersNullsNestingAndEmptyContainers) {
  JsonWriter w;
  w.begin_object();
  w.field("u", std::numeric_limits<std::uint64_t>::max()).field("i", std::numeric_limits<std::int64_t>::min());
  w.field("zero", 0).field("small", std::uint32_t{7}).field("neg", -3).field("yes", true).field("no", false);
  w.field("none", std::optional<std::string>()).field("some", std::optional<std::string>("x"));
  w.key("empty_list").begin_array().end_array().key("empty_object").begin_object().end_object();
  w.key("nested").begin_array().begin_array().null().end_array().begin_object().end_object().end_array();
  w.key("float").value(Json(0.1)).key("texts").strings(std::vector<std::string>{"a", "b"});
  w.end_object();
  Json expected = Json::object();
  expected["u"] = std::numeric_limits<std::uint64_t>::max();
  expected["i"] = std::numeric_limits<std::int64_t>::min();
  expected["zero"] = 0;
  expected["small"] = 7;
  expected["neg"] = -3;
  expected["yes"] = true;
  expected["no"] = false;
  expected["none"] = nullptr;
  expected["some"] = "x";
  expected["empty_list"] = Json::array();
  expected["empty_object"] = Json::object();
  expected["nested"] = Json::array({Json::array({nullptr}), Json::object()});
  expected["float"] = 0.1;
  expected["texts"] = {"a", "b"};
  EXPECT_EQ(w.take(), json_dump(expected));
}

}  // namespace
}  // namespace zorv
