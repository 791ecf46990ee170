/*
 * Finds the registry packages a project pins from its lock files. resolve_pinned_packages reads
 * pubspec.lock and, when package.json is nonempty, package.json together with package-lock.json,
 * each through a size-capped read that gives empty text on failure. parse_pubspec_lock walks the
 * YAML by indentation and keeps hosted direct dependencies as "flutter" pins. parse_npm_pins looks
 * up each manifest dependency in the lock and keeps only registry versions as "react-native" pins.
 * Pub pins always come before npm pins.
 */
#include "docs/pins.h"

#include <optional>

#include "base/json.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/fs.h"

namespace zorv::docs {

namespace {

// Lock files are small; anything larger is not a lock file we read.
constexpr std::size_t kMaxLockFile = 64u << 20;

// Only letters, digits, '-', '.', '_' and '~' are accepted, so '/' and '%' are rejected.
bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// For example, "lodash" passes, while ".hidden", "_x" and "a b" fail.
bool is_npm_part(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.front() == '_') return false;
  for (char c : s)
    if (!is_unreserved(c)) return false;
  return true;
}

// Removes every leading and trailing double quote, not a matched pair; single quotes are kept.
std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

struct PubEntry {
  std::string name, dependency, source, version;
};

// Called when the next entry starts and once after the last, so an entry is judged only after all
// its keys are read. The "direct" prefix passes values such as "direct main" or "direct dev" and
// rejects "transitive".
void push_pub_package(const PubEntry& e, std::vector<PinnedPackage>& out) {
  if (e.name.empty() || e.source != "hosted" || !e.dependency.starts_with("direct") || e.version.empty()) return;
  if (!is_valid_pub_name(e.name)) return;
  out.push_back({"flutter", e.name, e.version});
}

// Matches a key by prefix on a trimmed line and takes the rest, trimmed and unquoted; `version:
// "1.2.0"` gives 1.2.0. Lines under 7 bytes can be none of the keys, and "dependency:" needs more
// than 10 bytes.
void apply_key(std::string_view t, PubEntry& e) {
  auto value = [&](std::size_t key_len) { return std::string(strip_quotes(trim_white_space(t.substr(key_len)))); };
  if (t.size() > 10 && t.starts_with("dependency:")) e.dependency = value(11);
  else if (t.size() < 7) return;
  else if (t.starts_with("source:")) e.source = value(7);
  else if (t.size() >= 8 && t.starts_with("version:")) e.version = value(8);
}

// Gives the member only when the parent is an object and the member passes the type test;
// otherwise null.
const Json* member(const Json& parent, std::string_view key, bool (Json::*is_type)() const noexcept) {
  if (!parent.is_object()) return nullptr;
  auto it = parent.find(key);
  return it != parent.end() && ((*it).*is_type)() ? &*it : nullptr;
}

struct NpmPin {
  std::string name, version;
};

// What the lock installed under a package.json name, when that is a registry package: its registry
// name (an alias "npm:real@1.2.3" or a "name" member names another package) and version. A local
// folder ("file:", a workspace link), a git checkout or a tarball from elsewhere is none: the registry
// knows its name, if at all, as some other package.
std::optional<NpmPin> registry_pin(const Json& lock, const std::string& name) {
  // Looks first in the "packages" map under "node_modules/{name}", then in the "dependencies" map
  // under the bare name. The entry found is the one the later checks read.
  const Json* entry = nullptr;
  const Json* version = nullptr;
  if (const Json* packages = member(lock, "packages", &Json::is_object)) {
    entry = member(*packages, "node_modules/" + name, &Json::is_object);
    version = entry ? member(*entry, "version", &Json::is_string) : nullptr;
  }
  if (!version) {
    const Json* deps = member(lock, "dependencies", &Json::is_object);
    entry = deps ? member(*deps, name, &Json::is_object) : nullptr;
    version = entry ? member(*entry, "version", &Json::is_string) : nullptr;
  }
  if (!version) return std::nullopt;
  // A missing "resolved" is accepted, but a "resolved" that is not http(s) means the package came
  // from some other source.
  if (const Json* resolved = member(*entry, "resolved", &Json::is_string)) {
    const auto& r = resolved->get_ref<const std::string&>();
    if (!r.starts_with("https://") && !r.starts_with("http://")) return std::nullopt;
  }
  NpmPin pin{name, version->get<std::string>()};
  if (const Json* real = member(*entry, "name", &Json::is_string)) pin.name = real->get<std::string>();
  if (pin.version.starts_with("npm:")) {
    const std::string spec = pin.version.substr(4);
    const auto at = spec.rfind('@');
    if (at == std::string::npos || at == 0) return std::nullopt;
    pin = {spec.substr(0, at), spec.substr(at + 1)};
  }
  // A registry version is a semantic version; "file:…", "git+…", "github:…" and the like are not.
  if (pin.version.empty() || pin.version.front() < '0' || pin.version.front() > '9') return std::nullopt;
  return pin;
}

std::string read_small_file(const std::filesystem::path& p) {
  auto r = platform::read_regular_file(p, kMaxLockFile);
  return r ? std::move(*r) : std::string();
}

}  // namespace

// Only ASCII letters, digits and '_' are allowed, so the name goes into a request path without
// encoding.
bool is_valid_pub_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// A name may be at most 214 bytes. A scoped name needs "@scope/name" with both parts valid:
// "@babel/core" passes, while "@babel", "@/x" and "@a/b/c" fail, since '/' is not unreserved.
bool is_valid_npm_name(std::string_view name) {
  if (name.empty() || name.size() > 214) return false;
  if (name.front() == '@') {
    const auto slash = name.find('/');
    if (slash == std::string_view::npos) return false;
    return is_npm_part(name.substr(1, slash - 1)) && is_npm_part(name.substr(slash + 1));
  }
  return is_npm_part(name);
}

// Ignores lines until one reading "packages:" at column 0, trailing blanks allowed. After that, an
// indent-2 line ending in ':' starts a package, other lines set keys, and an indent-0 line ending
// in ':' ends the section.
std::vector<PinnedPackage> parse_pubspec_lock(std::string_view text) {
  std::vector<PinnedPackage> out;
  bool in_section = false;
  PubEntry entry;
  for (const std::string_view line : split_lines(text)) {
    const std::string_view s = trim_start_white_space(line);
    if (!s.empty() && s.front() == '#') continue;
    if (!in_section) {
      if (trim_end_white_space(line) == "packages:") in_section = true;
      continue;
    }
    const std::string_view t = trim_white_space(line);
    // Indent counts leading white-space characters, so a tab counts as 1.
    const std::size_t indent = line.size() - s.size();
    if (indent == 0) {
      if (t.empty()) continue;
      if (t.ends_with(':')) break;
      apply_key(t, entry);
    } else if (indent == 2) {
      if (t.empty()) continue;
      if (t.ends_with(':')) {
        // Pushes the previous entry before starting the next; the first call sees an empty name
        // and adds nothing.
        push_pub_package(entry, out);
        std::string_view name = t;
        while (!name.empty() && name.back() == ':') name.remove_suffix(1);
        entry = PubEntry{std::string(strip_quotes(name)), "", "", ""};
        continue;
      }
      apply_key(t, entry);
    } else {
      apply_key(t, entry);
    }
  }
  push_pub_package(entry, out);
  return out;
}

std::vector<PinnedPackage> parse_npm_pins(std::string_view package_json, std::string_view package_lock) {
  std::vector<PinnedPackage> out;
  const Json manifest = Json::parse(package_json, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return out;
  std::vector<std::string> names;
  for (const char* list : {"dependencies", "devDependencies"}) {
    auto it = manifest.find(list);
    if (it == manifest.end() || !it->is_object()) continue;
    for (auto dep = it->begin(); dep != it->end(); ++dep) names.push_back(dep.key());
  }
  // The lock is parsed only when the manifest names any dependency. A missing lock reads as empty
  // text, which fails to parse and yields no npm pins.
  if (names.empty()) return out;
  const Json lock = Json::parse(package_lock, nullptr, false);
  if (lock.is_discarded() || !lock.is_object()) return out;
  for (const auto& name : names) {
    auto pin = registry_pin(lock, name);
    if (!pin || !is_valid_npm_name(pin->name)) continue;
    out.push_back({"react-native", std::move(pin->name), std::move(pin->version)});
  }
  return out;
}

// A missing pubspec.lock reads as empty and gives no pub pins. package-lock.json is read only when
// package.json has content.
std::vector<PinnedPackage> resolve_pinned_packages(const std::filesystem::path& project) {
  std::vector<PinnedPackage> out = parse_pubspec_lock(read_small_file(project / "pubspec.lock"));
  const std::string manifest = read_small_file(project / "package.json");
  if (!manifest.empty()) {
    auto npm = parse_npm_pins(manifest, read_small_file(project / "package-lock.json"));
    out.insert(out.end(), npm.begin(), npm.end());
  }
  return out;
}

}  // namespace zorv::docs
