#pragma once
// Condensing an execute_command output before the model reads it: escape codes and overwritten
// progress text removed, repeated lines collapsed, long outputs cut to head, tail and key lines.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::worker {

// A line of a long output's middle stays when its lower-cased text holds one of these.
extern const std::vector<std::string_view> kTokenSaverKeywords;

// The line alone for a run of 1, "{line}  (×{run})" for longer runs.
void push_collapsed_line(std::vector<std::string>& out, std::string_view line, std::size_t run);
// First `head` lines, middle lines holding a key word, a marker counting the hidden ones, last `tail`.
std::string compress_command_output(const std::vector<std::string_view>& lines, std::size_t head, std::size_t tail);
std::string clean_command_output(std::string_view text);

// The text itself when it fits, else its longest prefix of at most `limit` bytes ending on a
// character boundary followed by "…\n[truncated]".
std::string cut_with_truncated_note(std::string_view text, std::size_t limit);
// The same for a command's output, except that a last line "Command exited with code N." is kept
// after the note: the run's outcome is read from it, and a failed run cut before it reads as a success.
std::string cut_command_output(std::string_view text, std::size_t limit);

}  // namespace zorv::worker
