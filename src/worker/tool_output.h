#pragma once
// Shaping what a tool call returns: cuts for the model and the UI, and the advice that follows an error.
#include <cstddef>
#include <string>
#include <string_view>

namespace zorv::worker {

inline constexpr std::size_t kModelOutputLimit = 24000;
inline constexpr std::size_t kEventOutputLimit = 4000;
inline constexpr std::string_view kTruncatedNote = "…\n[truncated]";

// A text longer than limit bytes is cut at the last character boundary at or before the limit and
// kTruncatedNote is appended; a shorter text comes back whole.
std::string cut_with_truncated_note(std::string_view text, std::size_t limit);

// The advice for the model that follows a tool's error text, chosen by phrases in the error.
std::string_view error_guidance(std::string_view error_text);

// Lines as a line iterator counts them: a final line break adds no line; the empty text has none.
std::size_t count_lines(std::string_view text);

}  // namespace zorv::worker
