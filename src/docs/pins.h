#pragma once
// The package versions a project pins in its lock files: hosted direct dependencies of pubspec.lock,
// and the package.json dependencies with their versions from package-lock.json (registry packages
// only, an alias under the name of the package it stands for).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::docs {

struct PinnedPackage {
  std::string ecosystem;  // "flutter" or "react-native"
  std::string name;
  std::string version;
  bool operator==(const PinnedPackage&) const = default;
};

// Names that can go into a registry's request path as they are: pub's letters, digits and "_"; npm's
// URL-unreserved characters with an optional "@scope/", no leading "." or "_", at most 214 bytes. A
// package with any other name is not pinned.
bool is_valid_pub_name(std::string_view name);
bool is_valid_npm_name(std::string_view name);

std::vector<PinnedPackage> parse_pubspec_lock(std::string_view text);
std::vector<PinnedPackage> parse_npm_pins(std::string_view package_json, std::string_view package_lock);

// pubspec.lock entries in file order, then the npm pins; missing or unreadable files give none.
std::vector<PinnedPackage> resolve_pinned_packages(const std::filesystem::path& project);

}  // namespace zorv::docs
