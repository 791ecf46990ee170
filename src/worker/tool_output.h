#pragma once
// Shaping what a tool call returns: the cut limits for the model and the UI, and the advice that
// follows an error.
#include <cstddef>
#include <string>
#include <string_view>

namespace zorv::worker {

inline constexpr std::size_t kModelOutputLimit = 24000;
inline constexpr std::size_t kEventOutputLimit = 4000;
// Both cuts use cut_with_truncated_note, or cut_command_output for a command (worker/output_cleaner.h).

// The advice for the model that follows a tool's error text, chosen by phrases in the error.
std::string_view error_guidance(std::string_view error_text);

}  // namespace zorv::worker
