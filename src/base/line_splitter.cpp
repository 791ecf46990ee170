/*
 * Splits incoming chunks with a small state machine. Bytes of the current line collect in line_,
 * and a carriage return is held in pending_cr_ until the next byte shows whether a line feed
 * follows it. finish flushes whatever is left, and over-long lines are handed on in pieces while
 * handing_piece_ is set.
 */
#include "base/line_splitter.h"

#include "base/utf8.h"

namespace zorv {

void LineSplitter::end_line(bool keep_empty, const LineSink& on_line) {
  if (keep_empty || !line_.empty()) on_line(line_);
  line_.clear();
}

void LineSplitter::feed(std::string_view chunk, const LineSink& on_line) {
  for (std::size_t i = 0; i < chunk.size();) {
    // A held carriage return followed by a line feed ends one line, even an empty one; otherwise
    // it was a lone redraw, and an empty line before it is dropped.
    if (pending_cr_) {
      pending_cr_ = false;
      if (chunk[i] == '\n') {
        end_line(true, on_line);
        ++i;
        continue;
      }
      end_line(false, on_line);
    }
    // Copy the run up to the next break in one piece.
    const std::size_t brk = chunk.find_first_of("\r\n", i);
    const std::size_t end = brk == std::string_view::npos ? chunk.size() : brk;
    line_.append(chunk.substr(i, end - i));
    while (line_.size() > max_line_ && max_line_ > 0) {
      std::size_t cut = floor_char_boundary(line_, max_line_);
      // A line with no character boundary within max_line_ bytes is cut at max_line_ itself, so
      // each round removes bytes from line_.
      if (cut == 0) cut = max_line_;
      handing_piece_ = true;
      on_line(std::string_view(line_).substr(0, cut));
      handing_piece_ = false;
      line_.erase(0, cut);
    }
    if (brk == std::string_view::npos) break;
    if (chunk[brk] == '\n') {
      end_line(true, on_line);
    } else {
      pending_cr_ = true;  // "\r\n" or a lone "\r": the next byte tells
    }
    i = brk + 1;
  }
}

void LineSplitter::finish(const LineSink& on_line) {
  if (pending_cr_) {
    pending_cr_ = false;
    end_line(false, on_line);
  }
  end_line(false, on_line);
}

std::vector<std::string> split_lines_with_redraws(std::string_view text) {
  std::vector<std::string> lines;
  LineSplitter splitter;
  auto add = [&](std::string_view line) { lines.emplace_back(line); };
  splitter.feed(text, add);
  splitter.finish(add);
  return lines;
}

}  // namespace zorv
