/*
 * Picks the advice shown to the model after a tool error by lowercasing the error text and
 * scanning a fixed table of phrase rules in order, so the first rule with any matching phrase wins
 * and later rules are never consulted. Text that matches no phrase gets the general advice to
 * change approach.
 */
#include "worker/tool_output.h"

#include <array>
#include <initializer_list>

#include "platform/unicode.h"

namespace zorv::worker {

namespace {

// One rule: any of its lowercase phrases found as a substring selects its guidance.
struct GuidanceRule {
  std::initializer_list<std::string_view> phrases;
  std::string_view guidance;
};

// Order is part of the behaviour: "Connection timed out" hits the timeout rule before the network
// rule, and "certificate not found" gets the not-found advice rather than the network one.
const std::array<GuidanceRule, 6> kGuidanceRules = {{
    {{"timed out", "timeout"},
     "This TIMED OUT. Do not rerun it the same way — it is either long-running (start it in the background by "
     "appending ` &`) or it is blocked waiting for interactive input."},
    {{"not found", "no such file", "cannot find", "is not recognized", "command not found"},
     "A binary or path was NOT FOUND. Do not retry the same call — first verify the tool is installed (check the "
     "environment / run the version command) or correct the path. If a CLI is missing, install it before using it."},
    {{"permission denied", "eacces", "access is denied"},
     "PERMISSION DENIED. The same call will fail again — choose a writable location or fix permissions rather than "
     "repeating it."},
    {{"does not match anything in the file", "search blocks must be ordered", "malformed diff"},
     "The replace_in_file SEARCH block did not match. STOP and read_file FIRST to get the exact current text, then "
     "make the SEARCH section byte-for-byte identical (including indentation)."},
    {{"path escapes project root"}, "That path is OUTSIDE the project root. Use a path inside the project."},
    {{"network", "dns", "could not resolve", "connection", "ssl", "certificate"},
     "A NETWORK error occurred — this is environmental. Do not loop on it; report it to the user or retry at most "
     "once if the cause is plausibly transient."},
}};

constexpr std::string_view kDefaultGuidance =
    "Read this error carefully and CHANGE your approach — repeating the identical call will not help.";

}  // namespace

// Matching is case-insensitive only because the input is lowered; the phrases must themselves stay
// lowercase or they can never match.
std::string_view error_guidance(std::string_view error_text) {
  const std::string lower = platform::to_lower(error_text);
  for (const auto& rule : kGuidanceRules)
    for (auto phrase : rule.phrases)
      if (lower.find(phrase) != std::string::npos) return rule.guidance;
  // Reached for empty text as well, since no phrase is found in an empty string.
  return kDefaultGuidance;
}

}  // namespace zorv::worker
