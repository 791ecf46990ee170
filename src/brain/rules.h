#pragma once
// The text rules of the project scan: which files are code, which paths look like screens or
// services, and what the dependency files, Android manifests and Gradle files declare. Plain tests on
// paths and trimmed lines: no parser beyond JSON for package.json.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::brain {

// m, mm, kt, kts, ts, tsx, js, jsx, dart, java, swift (the extension already lower-cased).
bool is_code_extension(std::string_view lower_ext);

// "screen" when the lower-cased path names a screen word, else "service" when it names a service
// word, else none. Folder names count too; screen words are tested first.
std::optional<std::string_view> path_kind(std::string_view lower_path);

// The package names of the first top-level `dependencies:` block of a pubspec, in file order, without
// flutter and sdk. Comment lines neither count nor end the block; lines indented deeper than its
// first entry (the keys of a git, path or sdk source) are no dependencies.
std::vector<std::string> pubspec_dependencies(std::string_view text);

// The member names of the top-level "dependencies" object, in document order; none when the text is
// not a JSON object or that member is no object.
std::vector<std::string> package_json_dependencies(std::string_view text);

struct ManifestFacts {
  std::vector<std::string> permissions;  // names after "android.permission.", in line order
  std::vector<std::string> schemes;      // android:scheme values, in line order
};
// The uses-permission names and deep-link schemes of an AndroidManifest.xml (valid UTF-8).
ManifestFacts manifest_facts(std::string_view text);

// The application ids of a build.gradle(.kts), in line order: `applicationId` followed by white space
// or "=", quotes stripped, each once, as views into `text`. `applicationIdSuffix` and the like are no id.
std::vector<std::string_view> gradle_application_ids(std::string_view text);

}  // namespace zorv::brain
