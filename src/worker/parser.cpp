#include "worker/parser.h"

#include <algorithm>
#include <optional>

#include "platform/unicode.h"
#include "base/utf8.h"

namespace zorv::worker {

namespace {


// Replies are decoded text, so every character is well formed.
bool white_space_at(std::string_view s, std::size_t i) {
  return i < s.size() && is_white_space(platform::next_char(s, i));
}

std::size_t skip_white_space(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    std::size_t next = i;
    if (!is_white_space(platform::next_char(s, next))) break;
    i = next;
  }
  return i;
}

// The 27 texts that begin markup: "<tool>" tags, wrapper tags and attribute-form openers.
const std::vector<std::string>& markup_patterns() {
  static const std::vector<std::string> patterns = [] {
    std::vector<std::string> p;
    for (auto name : kToolNames) p.push_back("<" + std::string(name) + ">");
    for (auto tag : kWrapperTags) p.emplace_back(tag);
    for (auto el : kAttributeElements) p.push_back("<" + std::string(el));
    return p;
  }();
  return patterns;
}

struct CallStart {
  std::string_view tool;
  std::size_t open_end;   // just after the opening tag's ">"
  std::string close_tag;  // "</…>"
};

std::optional<CallStart> tag_form_at(std::string_view s, std::size_t p) {
  const std::string_view rest = s.substr(p + 1);
  for (auto name : kToolNames) {
    if (rest.size() > name.size() && rest.starts_with(name) && rest[name.size()] == '>')
      return CallStart{name, p + name.size() + 2, "</" + std::string(name) + ">"};
  }
  return std::nullopt;
}

// The first occurrence of a text at or after a position, for positions that only move forward: an
// answer is reused while it still lies ahead, so a whole parse searches each byte about once.
class ForwardFind {
 public:
  ForwardFind(std::string_view s, std::string_view what) : s_(s), what_(what) {}
  std::size_t from(std::size_t pos) {
    if (!searched_ || pos < from_ || (at_ != std::string_view::npos && at_ < pos)) {
      at_ = s_.find(what_, pos);
      from_ = pos;
      searched_ = true;
    }
    return at_;
  }

 private:
  std::string_view s_, what_;
  bool searched_ = false;
  std::size_t from_ = 0;
  std::size_t at_ = std::string_view::npos;
};

// What the attribute form needs of a reply, kept for the whole parse: many openers before one
// `>` or one `name` (a cut-off or hostile reply) then cost one pass, not one pass each.
class AttributeScan {
 public:
  explicit AttributeScan(std::string_view s) : s_(s), gt_(s, ">"), name_(s, "name"), dq_(s, "\""), sq_(s, "'") {}

  std::optional<CallStart> at(std::size_t p) {
    const std::string_view rest = s_.substr(p + 1);
    for (auto el : kAttributeElements) {
      if (!rest.starts_with(el)) continue;
      const std::size_t q = p + 1 + el.size();
      if (!white_space_at(s_, q)) continue;
      const std::size_t gt = gt_.from(q);
      if (gt == std::string_view::npos) continue;
      // "name" holds no ">", so one that starts before the ">" ends before it too.
      const std::size_t name = name_.from(q);
      if (name == std::string_view::npos || name >= gt) continue;
      const std::optional<std::string_view> value = name_value(name, gt);
      if (!value) continue;
      for (auto tool : kToolNames)
        if (*value == tool) return CallStart{tool, gt + 1, "</" + std::string(el) + ">"};
    }
    return std::nullopt;
  }

 private:
  // The quoted value after `name` = inside the tag that ends at gt. Every opener before the same
  // "name" reads the same value, so the last answer is kept.
  std::optional<std::string_view> name_value(std::size_t name, std::size_t gt) {
    if (name == last_name_) return last_value_;
    last_name_ = name;
    last_value_ = read_name_value(name, gt);
    return last_value_;
  }

  std::optional<std::string_view> read_name_value(std::size_t name, std::size_t gt) {
    std::size_t k = skip_white_space(s_, name + 4);
    if (k >= gt || s_[k] != '=') return std::nullopt;
    k = skip_white_space(s_, k + 1);
    if (k >= gt || (s_[k] != '"' && s_[k] != '\'')) return std::nullopt;
    const std::size_t end = (s_[k] == '"' ? dq_ : sq_).from(k + 1);
    if (end == std::string_view::npos || end >= gt) return std::nullopt;
    return s_.substr(k + 1, end - k - 1);
  }

  std::string_view s_;
  ForwardFind gt_, name_, dq_, sq_;
  std::size_t last_name_ = std::string_view::npos;
  std::optional<std::string_view> last_value_;
};

std::string clean_value(std::string_view name, std::string_view raw) {
  if (name != "content" && name != "diff") return std::string(trim_white_space(raw));
  std::string_view v = raw;
  if (v.starts_with('\n')) v.remove_prefix(1);
  if (!v.empty() && v.ends_with('\n')) return std::string(v.substr(0, v.size() - 1));
  return std::string(raw);
}

// Parameters in document order; an opening tag inside a value already read is part of that value.
void read_params(std::string_view tool, std::string_view body, ToolCall& call) {
  std::size_t pos = 0;
  while (pos < body.size()) {
    const std::size_t lt = body.find('<', pos);
    if (lt == std::string_view::npos) return;
    std::string_view name;
    for (auto n : kParamNames) {
      const std::string_view rest = body.substr(lt + 1);
      if (rest.size() > n.size() && rest.starts_with(n) && rest[n.size()] == '>' && !call.params.contains(n)) {
        name = n;
        break;
      }
    }
    if (name.empty()) {
      pos = lt + 1;
      continue;
    }
    const std::size_t start = lt + name.size() + 2;
    const std::string close = "</" + std::string(name) + ">";
    // A file's content may itself hold "</content>": the last one ends it.
    std::size_t end = tool == "write_to_file" && name == "content" ? body.rfind(close) : body.find(close, start);
    if (end != std::string_view::npos && end < start) end = std::string_view::npos;
    const std::string key(name);
    if (end == std::string_view::npos) {
      call.params[key] = clean_value(name, body.substr(start));
      call.unclosed.insert(key);
      return;
    }
    call.params[key] = clean_value(name, body.substr(start, end - start));
    pos = end + close.size();
  }
}

void push_text(std::vector<ReplySegment>& out, std::string_view text) {
  std::string t = strip_tool_call_wrappers(trim_white_space(text));
  if (!t.empty()) out.emplace_back(std::move(t));
}

std::string replace_all(std::string_view text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = text.find(what, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    pos = at + what.size();
  }
  out.append(text.substr(pos));
  return out;
}

enum class Match { None, Partial, Full };

// Whether markup begins at the "<" at p: fully there, or possibly once more text arrives.
Match markup_at(std::string_view text, std::size_t p) {
  const std::string_view rest = text.substr(p);
  Match m = Match::None;
  for (const auto& pat : markup_patterns()) {
    if (rest.size() >= pat.size()) {
      if (rest.starts_with(pat)) return Match::Full;
    } else if (std::string_view(pat).starts_with(rest)) {
      m = Match::Partial;
    }
  }
  return m;
}

}  // namespace

std::string tool_param(const ToolCall& call, std::string_view name) { return std::string(tool_param_str(call, name)); }

std::string_view tool_param_str(const ToolCall& call, std::string_view name) {
  const auto it = call.params.find(name);
  return it == call.params.end() ? std::string_view() : std::string_view(it->second);
}

bool tool_param_closed(const ToolCall& call, std::string_view name) { return !call.unclosed.contains(name); }

std::vector<ReplySegment> parse_tool_calls(std::string_view reply) {
  std::vector<ReplySegment> out;
  AttributeScan attribute_form(reply);
  std::size_t segment_start = 0;
  std::size_t pos = 0;
  while (pos < reply.size()) {
    const std::size_t p = reply.find('<', pos);
    if (p == std::string_view::npos) break;
    auto start = tag_form_at(reply, p);
    if (!start) start = attribute_form.at(p);
    if (!start) {
      pos = p + 1;
      continue;
    }
    push_text(out, reply.substr(segment_start, p - segment_start));
    ToolCall call;
    call.name = std::string(start->tool);
    const std::size_t close = reply.find(start->close_tag, start->open_end);
    const std::string_view body = close == std::string_view::npos
                                      ? reply.substr(start->open_end)
                                      : reply.substr(start->open_end, close - start->open_end);
    read_params(start->tool, body, call);
    out.emplace_back(std::move(call));
    segment_start = pos = close == std::string_view::npos ? reply.size() : close + start->close_tag.size();
  }
  push_text(out, reply.substr(std::min(segment_start, reply.size())));
  return out;
}

std::size_t find_tool_markup_start(std::string_view text) {
  std::size_t r = text.size();
  const auto& patterns = markup_patterns();
  for (const auto& pat : patterns) r = std::min(r, text.find(pat));
  const std::size_t last_lt = text.rfind('<');
  const std::size_t q = last_lt == std::string_view::npos ? text.size() : last_lt;
  if (q < r) {
    const std::string_view tail = text.substr(q);
    bool hides = tail == "<";
    for (const auto& pat : patterns)
      if (!hides && tail.size() >= 2 && std::string_view(pat).starts_with(tail)) hides = true;
    if (hides) r = q;
  }
  return floor_char_boundary(text, r);
}

std::size_t VisiblePrefixTracker::update(std::string_view text) {
  if (final_) return scan_;
  for (;;) {
    const std::size_t p = text.find('<', scan_);
    if (p == std::string_view::npos) break;
    switch (markup_at(text, p)) {
      case Match::Full:
        final_ = true;
        scan_ = p;
        return p;
      case Match::Partial:
        scan_ = p;  // looked at again when more text has arrived
        return p;
      case Match::None:
        scan_ = p + 1;
        break;
    }
  }
  scan_ = text.size();
  return text.size();
}

std::string strip_tool_call_wrappers(std::string_view text) {
  std::string s(text);
  for (auto tag : kWrapperTags)
    if (s.find(tag) != std::string::npos) s = replace_all(s, tag);
  return std::string(trim_white_space(s));
}

}  // namespace zorv::worker
