// The record field readers: the reasons they give are the ones the UI has always shown.
#include <gtest/gtest.h>

#include "base/json_text.h"

namespace zorv {
namespace {

// Checks the text-field readers and the text-list reader against an object with a string member, a
// null member and an integer member, and a key that is absent. The three field readers give the
// same reason for a wrong type but differ on null and absence. text_field refuses both.
// text_field_or_empty refuses null but reads an absent key as an empty string. optional_text_field
// reads both as nullopt. optional_text_list reads no value or null as no list, keeps a given
// list's items as they are and reports its first faulty item.
TEST(JsonFields, TextFieldsReadAsTheirRuleSays) {
  const Json j = {{"name", "ada"}, {"none", nullptr}, {"count", 3}};
  using Read = std::expected<std::optional<std::string>, std::string>;
  const auto required = [&](const char* key) -> Read { return text_field(j, key); };
  const auto or_empty = [&](const char* key) -> Read { return text_field_or_empty(j, key); };
  const auto optional = [&](const char* key) { return optional_text_field(j, key); };
  const std::string not_text_null = "invalid type: null, expected a string";
  const std::string not_text_3 = "invalid type: integer `3`, expected a string";
  const struct {
    std::string name;
    std::function<Read(const char*)> read;
    Read name_, none, count, absent;
  } cases[] = {
      {"required", required, std::string("ada"), std::unexpected(not_text_null), std::unexpected(not_text_3),
       std::unexpected("missing field `absent`")},
      {"or empty", or_empty, std::string("ada"), std::unexpected(not_text_null), std::unexpected(not_text_3),
       std::string()},
      {"optional", optional, std::string("ada"), std::nullopt, std::unexpected(not_text_3), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read("name"), c.name_);
    EXPECT_EQ(c.read("none"), c.none);
    EXPECT_EQ(c.read("count"), c.count);
    EXPECT_EQ(c.read("absent"), c.absent);
  }
}

TEST(JsonFields, TextListsAreKeptAsGivenOrRefusedByTheirFirstFault) {
  using List = std::optional<std::vector<std::string>>;
  using Read = std::expected<List, std::string>;
  EXPECT_EQ(optional_text_list(std::nullopt), Read(List()));
  EXPECT_EQ(optional_text_list(Json(nullptr)), Read(List()));
  // Spaces, empty items and duplicates are all kept.
  EXPECT_EQ(optional_text_list(Json::array({" a ", "", "a"})), Read(List({" a ", "", "a"})));
  EXPECT_EQ(optional_text_list(Json::array()), Read(List(std::vector<std::string>{})));
  EXPECT_EQ(optional_text_list(Json("a.dart")).error(), "invalid type: string \"a.dart\", expected a sequence");
  // The integer at index 1 is reported, and the null after it is never reached.
  EXPECT_EQ(optional_text_list(Json::array({"a", 1, nullptr})).error(), "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace zorv
