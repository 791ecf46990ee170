/*
 * Reads sdkmanager's listing as text. Each line is trimmed, and section headings switch whether
 * the paths that follow count as installed. The part of a line before its first "|" is taken as
 * the package path. Each distinct system-images path becomes one SystemImage built by image_of,
 * and a repeated path can only mark an earlier entry installed. list_system_images runs the tool
 * and decides whether a failing run still yields images.
 */
#include "devices/system_images.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <string>

#include "base/line_splitter.h"
#include "base/utf8.h"
#include "devices/tools.h"
#include "platform/unicode.h"

namespace zorv::devices {

namespace {

// A signed 32-bit decimal: an optional "+" or "-", then digits only.
std::optional<std::int32_t> parse_i32(std::string_view s) {
  // from_chars does not accept a leading "+", so it is removed here and a digit must follow; this
  // is why "+-5" is refused.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  }
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // An unparsed tail such as "34x", or a value outside the int32 range, yields nothing.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

SystemImage image_of(std::string_view path, bool installed) {
  std::vector<std::string_view> segments;
  for (std::size_t start = 0;;) {
    const auto semi = path.find(';', start);
    segments.push_back(path.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  // Missing segments read as empty strings, so a short path such as "system-images;android-34"
  // gets an empty tag and ABI.
  auto segment = [&](std::size_t i) { return i < segments.size() ? std::string(segments[i]) : std::string(); };
  SystemImage img;
  img.package = std::string(path);
  const std::string api = segment(1);
  img.tag = segment(2);
  img.abi = segment(3);
  // For "android-34" the text after the 8-character prefix parses to 34, while "android-abc"
  // leaves the level at 0.
  if (std::string_view(api).starts_with("android-"))
    img.api_level = parse_i32(std::string_view(api).substr(8)).value_or(0);
  // A level of 0 or below shows the raw segment instead, for example "android-abc · google_apis ·
  // x86_64".
  const std::string label = img.api_level >= 1 ? "API " + std::to_string(img.api_level) : api;
  img.display = label + " · " + img.tag + " · " + img.abi;
  img.installed = installed;
  return img;
}

}  // namespace

std::vector<SystemImage> parse_system_images(std::string_view listing) {
  std::vector<SystemImage> images;
  std::set<std::string, std::less<>> seen;
  bool installed_section = false;
  for (const auto& raw : split_lines_with_redraws(listing)) {
    const std::string_view line = trim_white_space(raw);
    const std::string lower = platform::to_lower(line);
    if (lower.starts_with("installed packages")) {
      installed_section = true;
      continue;
    }
    if (lower.starts_with("available packages") || lower.starts_with("available updates")) {
      installed_section = false;
      continue;
    }
    const std::string_view path = trim_white_space(line.substr(0, line.find('|')));
    if (!path.starts_with("system-images;")) continue;
    // A path met again in the installed section marks its first entry installed. Repeats elsewhere
    // change nothing, so each path gives exactly one entry.
    if (seen.contains(path)) {
      if (installed_section) {
        auto it = std::find_if(images.begin(), images.end(), [&](const SystemImage& i) { return i.package == path; });
        if (it != images.end()) it->installed = true;
      }
      continue;
    }
    seen.emplace(path);
    images.push_back(image_of(path, installed_section));
  }
  // stable_sort keeps the listing order among images that have the same level and ABI.
  std::stable_sort(images.begin(), images.end(), [](const SystemImage& a, const SystemImage& b) {
    if (a.api_level != b.api_level) return a.api_level > b.api_level;
    return a.abi < b.abi;
  });
  return images;
}

Result<std::vector<SystemImage>> list_system_images(const ToolTimeouts& timeouts) {
  auto sdkmanager = locate_sdk_cmdline_tool("sdkmanager");
  if (!sdkmanager) return fail("sdkmanager not found — install Android command-line tools");
  auto run = run_tool({*sdkmanager, {"--list"}, "sdkmanager", timeouts.sdk});
  if (!run) return fail(start_failure(run.error(), "failed to spawn: "));
  if (run->success) return parse_system_images(run->stdout_text);
  // A failing run is parsed too, its stderr as more lines; one that lists nothing failed outright
  // (JAVA_HOME naming no JDK, no SDK root) and says why, rather than passing for an empty SDK.
  const std::string text = run->stdout_text + run->stderr_text;
  auto images = parse_system_images(text);
  if (!images.empty()) return images;
  const std::string_view why = trim_white_space(text);
  return fail(why.empty() ? std::string("sdkmanager --list failed") : std::string(why));
}

}  // namespace zorv::devices
