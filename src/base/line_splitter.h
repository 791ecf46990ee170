#pragma once
// Cuts a byte stream into lines as it arrives, for tools that redraw progress with carriage returns.
// A line ends at "\n", at "\r\n", or at a lone "\r" (a redraw); an empty line ended by a lone "\r" is
// no line, since a redraw usually begins with one. The bytes are handed on undecoded.
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

class LineSplitter {
 public:
  using LineSink = std::function<void(std::string_view)>;

  // A line longer than max_line bytes is handed on in pieces of at most that size (cut on a character
  // boundary where one lies in the piece) as soon as they are complete; the rest ends as usual.
  explicit LineSplitter(std::size_t max_line = std::numeric_limits<std::size_t>::max()) : max_line_(max_line) {}

  void feed(std::string_view chunk, const LineSink& on_line);
  // The stream ended: the last line without a break, if any.
  void finish(const LineSink& on_line);
  // Asked inside a sink: whether the text handed on is a piece of a longer line that goes on, not a
  // line's end.
  bool handing_piece() const { return handing_piece_; }

 private:
  void end_line(bool keep_empty, const LineSink& on_line);

  std::size_t max_line_;
  std::string line_;
  bool pending_cr_ = false;
  bool handing_piece_ = false;
};

// The lines of a whole text, split as LineSplitter does.
std::vector<std::string> split_lines_with_redraws(std::string_view text);

}  // namespace zorv
