#include "base/json_cursor.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json.h"

namespace zorv {
namespace {

// A text's end is found eight bytes at a time: each byte that ends a plain run (or makes it not
// UTF-8) is put at every place of texts up to three steps long, and the cursor must judge and
// decode each text as the JSON library does.
TEST(JsonCursor, StringsAgreeWithTheLibraryWhereverTheirSpecialBytesFall) {
  const std::string specials[] = {"\"", "\\", "\\n", "\\u00e9", std::string(1, '\x01'), std::string(1, '\x1f'),
                                  std::string(1, '\0'), "\x7f", "\xc3\xa9", "\xc3", "\xff", "\xe2\x82"};
  for (const auto& special : specials) {
    for (std::size_t length = 0; length <= 24; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::string text = "\"" + std::string(at, 'a') + special + std::string(length - at, 'b') + "\"";
        SCOPED_TRACE(testing::PrintToString(text));
        std::string decoded;
        JsonCursor cursor(text, JsonCursor::Strings::DecodeAll);
        const bool read = cursor.string(decoded) == JsonScan::Ok && cursor.at_end();
        const Json doc = Json::parse(text, nullptr, false);
        ASSERT_EQ(read, !doc.is_discarded());
        if (read) {
          EXPECT_EQ(decoded, doc.get<std::string>());
        }
        JsonCursor skipping(text, JsonCursor::Strings::DecodeAll);
        EXPECT_EQ(skipping.skip_string() == JsonScan::Ok && skipping.at_end(), read);
      }
    }
  }
}

}  // namespace
}  // namespace zorv
