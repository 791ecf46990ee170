// The `.env` reader, any bytes: what it reads are variable names and UTF-8 values without a NUL, and
// those entries written back in double quotes (every escape the format has) read back the same.
#include "base/utf8.h"
#include "fuzz_check.h"
#include "platform/dotenv.h"

using namespace zorv;

namespace {

bool is_name(std::string_view s) {
  auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  auto rest = [&](char c) { return start(c) || (c >= '0' && c <= '9') || c == '.'; };
  if (s.empty() || !start(s[0])) return false;
  for (const char c : s.substr(1))
    if (!rest(c)) return false;
  return true;
}

std::string written(const std::vector<platform::DotenvEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    out += e.name + "=\"";
    for (const char c : e.value) {
      if (c == '\\' || c == '"' || c == '$') out += '\\';
      out += c;
    }
    out += "\"\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  const auto entries = platform::parse_dotenv(text);
  for (const auto& e : entries) {
    fuzz::check(is_name(e.name), "names are variable names", fuzz::shown(e.name));
    fuzz::check(is_valid_utf8(e.value) && e.value.find('\0') == std::string::npos, "values are UTF-8 without NUL",
                fuzz::shown(e.value));
  }
  const std::string again = written(entries);
  fuzz::check(platform::parse_dotenv(again) == entries, "entries written in double quotes read back the same",
              "input: " + fuzz::shown(text) + "\nwritten: " + fuzz::shown(again));
  return 0;
}
