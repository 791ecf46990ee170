#pragma once
// Whether a folder is a Flutter project: it holds a pubspec.yaml.
#include <string_view>

namespace zorv::flutter {

// What counts as the project's pubspec.yaml. Starting a web preview accepts any entry by that name
// (flutter itself then says what is wrong with it); the test agent reads the file, so it wants one.
enum class Pubspec {
  AnyEntry,     // anything by that name, a dangling link included
  RegularFile,  // a regular file, links followed
};

// Whether `project_path` names a folder (links followed) holding a pubspec.yaml as `pubspec` says.
// A path holding a NUL names nothing. A relative path is taken from the working folder; a caller that
// refuses relative paths checks that itself.
bool is_flutter_project(std::string_view project_path, Pubspec pubspec);

}  // namespace zorv::flutter
