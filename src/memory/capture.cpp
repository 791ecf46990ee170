#include "memory/capture.h"

#include "base/text.h"
#include "base/utf8.h"
#include "memory/store.h"
#include "platform/unicode.h"
#include "scanner/scanner.h"
#include "vault/placeholders.h"

namespace zorv::memory {

namespace {

constexpr std::string_view kCredentialWords[] = {"key",      "token",    "secret",           "password", "credential",
                                                 "api",      "endpoint", "connection string", "server"};
constexpr std::string_view kDecisionWords[] = {"decid", "architecture", "use ", "switch to", "remove", "replace",
                                               "migrate"};

using vault::placeholder_length;

// The first "=" or ":" that is not inside a vault placeholder. A placeholder is how a secret is
// meant to be written down: it stays, and the ":" inside it separates nothing.
std::size_t separator_of(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (const std::size_t n = placeholder_length(line.substr(i))) {
      i += n - 1;
      continue;
    }
    if (line[i] == '=' || line[i] == ':') return i;
  }
  return std::string_view::npos;
}

// The value with its placeholders kept and every other run of text between them masked.
void append_masked_value(std::string& out, std::string_view value) {
  std::size_t run = 0;  // start of the text since the last placeholder
  auto mask_run = [&](std::size_t end) {
    const std::string_view text = value.substr(run, end - run);
    const std::string_view core = trim_white_space(text);
    if (core.empty()) return out.append(text), void();
    const std::size_t lead = static_cast<std::size_t>(core.data() - text.data());
    out.append(text.substr(0, lead));
    out.append(scanner::kSecretMask);
    out.append(text.substr(lead + core.size()));
  };
  for (std::size_t i = 0; i < value.size();) {
    if (const std::size_t n = placeholder_length(value.substr(i))) {
      mask_run(i);
      out.append(value.substr(i, n));
      i += n;
      run = i;
    } else {
      ++i;
    }
  }
  mask_run(value.size());
}

}  // namespace

std::string truncate_with_ellipsis(std::string_view s, std::size_t n) {
  std::string flat(s);
  for (char& c : flat)
    if (c == '\n') c = ' ';
  std::size_t chars = 0;
  for (std::size_t i = 0; i < flat.size();) {
    if (chars == n) return flat.substr(0, i) + "\xE2\x80\xA6";
    platform::next_char(flat, i);
    ++chars;
  }
  return flat;
}

bool looks_like_credential(std::string_view line) {
  const std::string lower = platform::to_lower(line);
  if (!contains_any(lower, kCredentialWords)) return false;
  if (contains(line, "=") || contains(line, ":")) return true;
  return contains(line, "http");
}

std::string mask_credential_values(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    const std::size_t sep = separator_of(line);
    const std::string_view value = sep == std::string_view::npos ? "" : trim_white_space(line.substr(sep + 1));
    if (!value.empty() && looks_like_credential(line)) {
      out.append(line.substr(0, static_cast<std::size_t>(value.data() - line.data())));
      append_masked_value(out, value);
      out.append(line.substr(static_cast<std::size_t>(value.data() - line.data()) + value.size()));  // trailing space
    } else {
      out.append(line);
    }
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

std::vector<CaptureItem> capture_items(std::string_view prompt, std::string_view result, const SecretMasker& mask) {
  const std::string masked_prompt = mask_credential_values(mask(prompt));
  const std::string masked_result = mask(result);
  std::vector<CaptureItem> items;
  const std::string_view p = trim_white_space(masked_prompt);
  if (!p.empty()) {
    const std::string lower = platform::to_lower(p);
    const char* kind = looks_like_credential(lower) ? "credential" : contains_any(lower, kDecisionWords) ? "decision"
                                                                                                         : "task";
    items.push_back({kind, "User asked: " + truncate_with_ellipsis(p, 400)});
  }
  const std::string_view o = trim_white_space(masked_result);
  if (!o.empty()) items.push_back({"task", "Outcome: " + truncate_with_ellipsis(o, 400)});
  for (auto& item : items) item.text = mask(item.text);
  // Credential lines are taken from the prompt as given (masked), not from its trimmed form: a first or
  // last line keeps its own white space until it is trimmed below. Each is one line whose value is
  // masked whole already; scanned again behind its heading, its key would be read as a value.
  for (const std::string_view line : split_lines(masked_prompt))
    if (looks_like_credential(line))
      items.push_back({"credential", "Credential/config provided: " + truncate_with_ellipsis(trim_white_space(line), 300)});
  return items;
}

void capture_task_memories(const CaptureServices& s, const CompletedTask& task, const platform::CancelFlag& cancel) {
  for (const auto& item : capture_items(task.prompt, task.result, s.mask)) {
    const Vector v = embed_text(s.client, s.embedding, item.text, cancel);
    (void)insert_memory(s.state, task.project_path, item.kind, item.text, task.chat_id, v);
  }
}

}  // namespace zorv::memory
