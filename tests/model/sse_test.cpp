/*
 * SseReader is fed a body in chunks and must give the same payloads wherever the cuts fall.
 * read_all feeds three chunks and collects data payloads from one callback and error payloads,
 * tagged "E:", from the other. The expected list shows what gets dropped: comments, event lines,
 * "[DONE]", "data" with no colon, "errors:" and a last line with no line end.
 */
#include "model/sse.h"

#include <gtest/gtest.h>

namespace zorv::model {
namespace {

std::vector<std::string> read_all(const std::vector<std::string_view>& chunks) {
  SseReader r;
  std::vector<std::string> out;
  for (auto c : chunks)
    r.feed(c, [&](std::string_view p) { out.emplace_back(p); },
           [&](std::string_view e) { out.push_back("E:" + std::string(e)); });
  return out;
}

TEST(SseReader, SameLinesWhereverTheBodyIsCut) {
  const std::string body =
      ": comment\r\nevent: delta\r\ndata: {\"a\":\"caf\xC3\xA9\"}\r\n\r\ndata:[DONE]\n"
      "data:x\ndata \n\xFF" "data: y\n\ndata: a\xFF" "b \xE2\x80\x94 \n\nerror: {\"code\":400}\r\n\nerrors: no\n"
      "data: tail-without-lf";
  const std::vector<std::string> expected = {"{\"a\":\"caf\xC3\xA9\"}", "x", "a\xEF\xBF\xBD" "b \xE2\x80\x94",
                                             "E:{\"code\":400}"};
  // Every first cut, and second cuts seven bytes apart after it, so empty chunks at either end and
  // cuts inside CR LF and inside a multibyte character are all tried.
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    for (std::size_t cut2 = cut; cut2 <= body.size(); cut2 += 7) {
      const std::string_view b(body);
      EXPECT_EQ(read_all({b.substr(0, cut), b.substr(cut, cut2 - cut), b.substr(cut2)}), expected) << cut << "/" << cut2;
    }
  }
}

}  // namespace
}  // namespace zorv::model
