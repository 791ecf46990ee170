/*
 * Starts xdg-open, detached and silent, on a URL, and checks whether a URL begins with one of the
 * allowed scheme prefixes, compared without regard to ASCII case.
 */
#include "platform/opener.h"

#include <algorithm>
#include <string>

#include "platform/process.h"

namespace zorv::platform {

Status open_in_browser(std::string_view url) {
  auto opener = find_in_path("xdg-open");
  if (!opener) return fail("xdg-open not found on PATH");
  ProcessSpec spec;
  spec.argv = {opener->string(), std::string(url)};
  auto child = spawn_detached_silent(spec);
  if (!child) return fail(child.error());
  return {};
}

bool is_openable_url(std::string_view url) {
  // Schemes are case-insensitive: "HTTPS://…" and "Mailto:…" are the same addresses.
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  for (std::string_view prefix : kOpenableUrlPrefixes) {
    // A URL shorter than the prefix cannot match, and std::equal would read past its end.
    if (url.size() < prefix.size()) continue;
    if (std::equal(prefix.begin(), prefix.end(), url.begin(),
                   [&](char p, char u) { return lower(static_cast<unsigned char>(p)) == lower(static_cast<unsigned char>(u)); }))
      return true;
  }
  return false;
}

}  // namespace zorv::platform
