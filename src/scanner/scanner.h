#pragma once
// Finds credentials in a text (a prompt, a memory about to be stored) so they can be moved into the
// vault or masked. A pure function of the text: no state, no files, no network; linear in the text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace zorv::scanner {

enum class Confidence { High, Medium };

// One credential found. `value` is the text between the byte offsets `start` (inclusive) and `end`
// (exclusive) of the input, byte for byte.
struct SecretFinding {
  std::string name;   // suggested vault entry name: upper case with underscores, unique within one scan
  std::string value;
  std::size_t start = 0;
  std::size_t end = 0;
  std::string_view label;  // human-readable kind, such as "GitHub Token" or "Key/Value secret" (a fixed text)
  Confidence confidence = Confidence::High;

  bool operator==(const SecretFinding&) const = default;
};

// "high" or "medium"
std::string_view confidence_text(Confidence c);
// {"name","value","start","end","label","confidence"}
void to_json(Json& j, const SecretFinding& f);

// The credentials in the text, sorted by `start`. Three passes: a PEM private-key block, then tokens
// (provider key prefixes, JSON Web Tokens, connection URLs with credentials), then key/value lines
// whose key names a secret. No two findings share a value or overlap; a name used more than once gets
// "_2", "_3", … in order of `start`. Never fails.
std::vector<SecretFinding> scan_secrets(std::string_view text);

// What a masked value reads as wherever text leaves the machine or is stored with secrets taken out.
inline constexpr std::string_view kSecretMask = "[redacted]";

// The text with every occurrence of every value the scanner reports replaced by `mask`; a value that
// is itself a vault placeholder ("{{vault:NAME}}") stays.
std::string mask_secrets(std::string_view text, std::string_view mask);

}  // namespace zorv::scanner
