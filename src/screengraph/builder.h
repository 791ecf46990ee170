#pragma once
// Builds the screen graph of a Flutter project from its Dart sources with plain text tests: class
// declarations become screens, dialogs and bottom sheets, constructor calls become edges.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "screengraph/model.h"

namespace zorv::screengraph {

// Folders are read down to this many levels below the project folder.
inline constexpr unsigned kMaxFolderDepth = 12;

struct DartSource {
  std::string path;  // relative to the project folder, "/" between components
  std::string text;  // valid UTF-8
};

struct ClassDecl {
  std::string name;
  std::string base;  // the word after "extends ", empty without one
  bool operator==(const ClassDecl&) const = default;
};

// Appends the Dart sources below `root` in walk order: depth first, each folder's entries in byte
// order of their names, down to kMaxFolderDepth levels. Hidden folders, build output, tool caches
// and the platform and test folders are skipped, as are generated sources (.g.dart, .freezed.dart)
// and files that cannot be read as UTF-8. Link cycles end; links to folders outside the root are not
// followed.
void collect_dart_files(const std::filesystem::path& root, std::vector<DartSource>& out);

// The class declarations of a source, in line order: lines that begin with "class " once leading
// white space is removed.
std::vector<ClassDecl> class_declarations(std::string_view text);

// "screen", "dialog", "bottom_sheet", or none when the class is no node.
std::optional<std::string_view> classify_class(std::string_view name, std::string_view base);

// The names among `names` called in `text`: each followed directly by "(" and not preceded by "_",
// an ASCII letter or an ASCII digit. Indexes into `names`, ascending.
// One pass over the text: at each "(" the run before it of ASCII letters, digits, "_" and bytes of
// 0x80 and above is looked up, with each of its suffixes that starts right after such a byte.
class CallFinder {
 public:
  // `names` must outlive the finder.
  explicit CallFinder(const std::vector<std::string>& names);
  std::vector<std::size_t> called(std::string_view text) const;

 private:
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<bool> length_used_;  // by name length
};

// The graph of collected sources, without its time stamp and root name.
ScreenGraph graph_of_sources(const std::vector<DartSource>& sources);

// Collects, builds, stamps and saves the graph of the project folder (a failed save is ignored).
// "Not a directory: {path}" when the path names no folder.
Result<ScreenGraph> build_screen_graph(const std::string& project_path);
// The same, answered as the text written to the file (the graph's compact JSON).
Result<std::string> build_screen_graph_text(const std::string& project_path);

}  // namespace zorv::screengraph
