/*
 * Builds what a blueprint generation sends to the model. parse_generate_request reads the request
 * JSON into a GenerateRequest, stopping at the first bad field. input_facts turns the summary and
 * answers into a facts text with a fixed leading key order. repository_facts fills a resource
 * template with counts and capped lists from a ProjectBrain, and generation_user_message wraps
 * facts and mode into the user message.
 */
#include "blueprint/facts.h"

#include <array>

#include "base/json_text.h"
#include "base/resources.h"
#include "base/template.h"
#include "base/text.h"
#include "base/utf8.h"

namespace zorv::blueprint {

namespace {

// In input_facts these keys come first, in this order; the rest follow in the map's byte order.
constexpr std::array<std::string_view, 6> kLeadingAnswers = {"platform", "app_name", "state_management",
                                                             "backend",  "auth",     "features"};
// Caps on how many screens, services and dependencies repository_facts lists; the rest are dropped
// without any marker.
constexpr std::size_t kListedScreens = 20;
constexpr std::size_t kListedServices = 20;
constexpr std::size_t kListedDependencies = 40;
// What an empty list shows, so that no slot of the facts is left blank.
constexpr std::string_view kEmptyList = "—";

void add_answer(std::string& facts, std::string_view key, std::string_view value) {
  // A blank value is skipped together with its key.
  if (is_blank(value)) return;
  facts += "- ";
  facts += key;
  facts += ": ";
  facts += value;
  facts += '\n';
}

template <class Items, class Text>
std::string joined_or_dash(const Items& items, std::size_t limit, Text text_of) {
  // An empty list gives kEmptyList; otherwise the first `limit` items joined by ", ": {a, b, c}
  // with limit 2 gives "a, b".
  if (items.empty()) return std::string(kEmptyList);
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
    if (i > 0) out += ", ";
    out += text_of(items[i]);
  }
  return out;
}

}  // namespace

std::expected<GenerateRequest, std::string> parse_generate_request(const Json& j) {
  // The error names the expected type in the reader's wording.
  if (!j.is_object()) return std::unexpected(invalid_type_text(j, "struct GenerateRequest"));
  GenerateRequest r;
  auto path = text_field(j, "project_path");
  if (!path) return std::unexpected(path.error());
  auto mode = text_field(j, "mode");
  if (!mode) return std::unexpected(mode.error());
  // project_path and mode are read with text_field and summary with text_field_or_empty; any error
  // returns at once.
  auto summary = text_field_or_empty(j, "summary");
  if (!summary) return std::unexpected(summary.error());
  r.project_path = std::move(*path);
  r.mode = std::move(*mode);
  r.summary = std::move(*summary);
  // answers is optional, but when present it must be an object of strings, and a single non-string
  // value rejects the whole request.
  if (const auto answers = j.find("answers"); answers != j.end()) {
    if (!answers->is_object()) return std::unexpected(invalid_type_text(*answers, "a map"));
    for (const auto& [key, value] : answers->items()) {
      if (!value.is_string()) return std::unexpected(invalid_type_text(value, "a string"));
      r.answers.insert_or_assign(key, value.get<std::string>());
    }
  }
  return r;
}

std::string input_facts(std::string_view summary, const Answers& answers) {
  std::string facts;
  // The summary is trimmed of Unicode white space, and a blank summary adds no section.
  if (const std::string_view s = trim_white_space(summary); !s.empty()) {
    facts += "User summary:\n";
    facts += s;
    facts += "\n\n";
  }
  if (!answers.empty()) {
    facts += "Answers:\n";
    // Leading keys are written first, in their fixed order, and only when present.
    for (std::string_view key : kLeadingAnswers)
      if (const auto it = answers.find(key); it != answers.end()) add_answer(facts, key, it->second);
    for (const auto& [key, value] : answers) {
      bool leading = false;
      // Each answer is checked against the six leading keys, so none is written twice.
      for (std::string_view k : kLeadingAnswers) leading = leading || k == key;
      if (!leading) add_answer(facts, key, value);
    }
  }
  // An empty summary with no answers leaves facts empty, giving kDefaultFacts.
  if (is_blank(facts)) return std::string(kDefaultFacts);
  return facts;
}

std::string repository_facts(const brain::ProjectBrain& b) {
  std::string languages;
  for (const auto& [ext, count] : b.languages) {
    if (!languages.empty()) languages += ", ";
    // Each language appears as its key, "×" and its count, e.g. "dart×12, kt×3".
    languages += ext + "×" + std::to_string(count);
  }
  if (languages.empty()) languages = "unknown";
  const auto path_of = [](const brain::BrainFile& f) -> const std::string& { return f.path; };
  const auto itself = [](const std::string& s) -> const std::string& { return s; };
  // The largest size_t as a limit means the list is not capped.
  const std::size_t all = static_cast<std::size_t>(-1);
  // The template receives an ordered list of ten values: counts, languages, then the six lists
  // with the Firebase flag before package ids.
  return fill_template(resource_text("blueprint/repository_facts.txt"),
                       {std::to_string(b.code_files), std::to_string(b.lines_of_code), languages,
                        joined_or_dash(b.screens, kListedScreens, path_of),
                        joined_or_dash(b.services, kListedServices, path_of),
                        joined_or_dash(b.dependencies, kListedDependencies, itself),
                        joined_or_dash(b.permissions, all, itself), joined_or_dash(b.deep_link_schemes, all, itself),
                        b.firebase_configured ? "true" : "false", joined_or_dash(b.package_ids, all, itself)});
}

// Returns the resource text unchanged.
std::string_view generation_system_prompt() { return resource_text("blueprint/system_prompt.txt"); }

std::string generation_user_message(std::string_view facts, std::string_view mode) {
  // Facts "X" with mode "quick" give "Create the project blueprint from these facts:\n\nX\n\nMode:
  // quick".
  std::string text = "Create the project blueprint from these facts:\n\n";
  text += facts;
  text += "\n\nMode: ";
  text += mode;
  return text;
}

}  // namespace zorv::blueprint
