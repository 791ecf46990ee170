#pragma once
// Reading a server-sent-events body: bytes are decoded as one UTF-8 stream (a character split
// between chunks comes out whole, invalid bytes become U+FFFD), split into lines at LF, and each
// trimmed "data:" line gives its payload. "[DONE]" payloads are skipped (only the end of the body
// ends a stream), and a last line without LF is never read. A trimmed "error:" line, which llama.cpp's
// server wrote for a failure before it used data lines, gives its value to a second callback.
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace zorv::model {

class SseReader {
 public:
  // Feeds one chunk of the body; on_payload(std::string_view) is called for each payload completed
  // by it, and on_error_field(std::string_view) for each "error:" value, in order. The views are valid
  // only during the call.
  template <class OnPayload, class OnErrorField = void (*)(std::string_view)>
  void feed(std::string_view bytes, OnPayload&& on_payload, OnErrorField&& on_error_field = [](std::string_view) {}) {
    buffer_ += decoder_.feed(bytes);
    std::size_t start = 0;
    for (;;) {
      const std::size_t lf = buffer_.find('\n', scan_);
      if (lf == std::string::npos) break;
      const std::string_view line = std::string_view(buffer_).substr(start, lf - start);
      if (auto p = payload_of(line); !p.empty()) on_payload(p);
      else if (auto e = error_field_of(line); !e.empty()) on_error_field(e);
      start = scan_ = lf + 1;
    }
    buffer_.erase(0, start);
    scan_ = buffer_.size();
  }

  // The payload of one line, or an empty view when the line carries none.
  static std::string_view payload_of(std::string_view line);
  // The trimmed value of an "error:" line, or an empty view.
  static std::string_view error_field_of(std::string_view line);

 private:
  Utf8StreamDecoder decoder_;
  std::string buffer_;    // decoded text after the last LF
  std::size_t scan_ = 0;  // buffer_ before this holds no LF
};

}  // namespace zorv::model
