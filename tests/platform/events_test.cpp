#include "platform/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_sink.h"

namespace zorv::platform {
namespace {

std::vector<std::string> dumps(const testing::RecordingSink& sink) {
  std::vector<std::string> out;
  for (const auto& e : sink.events()) out.push_back(e.name + " " + e.payload.dump());
  return out;
}

TEST(EventSinkAppend, ByDefaultListenersGetTheWholeTextSoFar) {
  testing::RecordingSink sink;
  const Json a = {{"id", 1}, {"content", ""}, {"partial", true}};
  const Json b = {{"id", 2}, {"content", ""}};
  struct Step {
    const Json& payload;
    std::string_view block;
    std::string_view piece;
    std::size_t offset;
  };
  const Step steps[] = {
      {a, "t/1", "Hel", 0},
      {b, "t/2", "é", 0},    // another stream in between keeps its own text
      {a, "t/1", "lo", 3},
      {a, "t/1", "", 5},     // an empty piece repeats the text
      {a, "t/1", "p!", 4},   // an overlapping piece cuts the text where it starts
      {b, "t/2", "x", 2},
      {a, "t/1", "new", 0},  // offset 0 begins the stream again
  };
  for (const auto& s : steps) sink.append("ev", s.payload, {s.block, "content", s.piece, s.offset});
  EXPECT_EQ(dumps(sink), (std::vector<std::string>{
                             R"(ev {"id":1,"content":"Hel","partial":true})",
                             R"(ev {"id":2,"content":"é"})",
                             R"(ev {"id":1,"content":"Hello","partial":true})",
                             R"(ev {"id":1,"content":"Hello","partial":true})",
                             R"(ev {"id":1,"content":"Hellp!","partial":true})",
                             R"(ev {"id":2,"content":"éx"})",
                             R"(ev {"id":1,"content":"new","partial":true})",
                         }));

  // An ended stream keeps nothing: a later piece of the same name starts from nothing.
  sink.clear();
  sink.end_stream("t/2");
  sink.append("ev", b, {"t/2", "content", "y", 3});
  sink.append("ev", a, {"t/1", "content", "s", 3});
  EXPECT_EQ(dumps(sink), (std::vector<std::string>{R"(ev {"id":2,"content":"y"})",
                                                   R"(ev {"id":1,"content":"news","partial":true})"}));
}

}  // namespace
}  // namespace zorv::platform
