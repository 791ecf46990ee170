#include "brain/brain.h"

#include <algorithm>

#include "base/utf8.h"
#include "brain/rules.h"
#include "files/containment.h"
#include "files/project_folder.h"
#include "platform/fs.h"
#include "platform/unicode.h"
#include "projectmap/builder.h"

namespace zorv::brain {

namespace fs = std::filesystem;

namespace {

bool skipped_folder(std::string_view name, bool is_dir) { return is_dir && files::is_skipped_project_folder(name); }

class FileCollector final : public platform::WalkVisitor {
 public:
  explicit FileCollector(std::vector<WalkedFile>& files) : files_(files) {}
  bool wants_more() override { return files_.size() <= kBrainFileLimit; }
  platform::WalkStep visit(const platform::WalkEntry& e) override {
    if (e.is_dir) return platform::WalkStep::Enter;
    const bool was_full = files_.size() >= kBrainFileLimit;
    files_.push_back({e.rel, e.leads_out});
    return was_full ? platform::WalkStep::EndFolder : platform::WalkStep::Next;
  }

 private:
  std::vector<WalkedFile>& files_;
};

std::string_view file_name_of(std::string_view rel) {
  const auto slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void sort_unique(std::vector<std::string>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Reads one walked file as UTF-8 text into `text`; false when it leads out of the project, is no
// regular file, cannot be read or is not UTF-8.
bool read_text(const fs::path& root, const WalkedFile& f, std::string& text) {
  if (f.leads_out) return false;
  if (!platform::read_regular_file_into(root / f.rel, text)) return false;
  return is_valid_utf8(text);
}

// A file of the project root, never through a link out of the project.
std::optional<std::string> read_root_text(const fs::path& root, std::string_view name) {
  auto resolved = files::resolve_project_path(root, name);
  if (!resolved) return std::nullopt;
  auto bytes = platform::read_regular_file(*resolved);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

class Scan {
 public:
  explicit Scan(fs::path root) : root_(std::move(root)) {}

  void examine(const WalkedFile& f, std::string_view name) {
    if (const auto ext = projectmap::split_file_name(name).extension) {
      std::string lower_ext = platform::to_lower(decode_utf8_lossy(*ext));
      if (is_code_extension(lower_ext)) examine_code(f, std::move(lower_ext));
    }
    if (!b_.firebase_configured) {
      const std::string lower_name = platform::to_lower(decode_utf8_lossy(name));
      b_.firebase_configured = lower_name == "google-services.json" || lower_name == "googleservice-info.plist";
    }
  }

  // Manifests and Gradle files count wherever the walk found them, also past the examination limit.
  void read_build_files(const WalkedFile& f, std::string_view name) {
    if (equals_ascii_nocase(name, "AndroidManifest.xml")) {
      if (!read_text(root_, f, text_)) return;
      auto facts = manifest_facts(text_);
      for (auto& p : facts.permissions) b_.permissions.push_back(std::move(p));
      for (auto& s : facts.schemes) b_.deep_link_schemes.push_back(std::move(s));
    } else if (name == "build.gradle" || name == "build.gradle.kts") {
      if (!read_text(root_, f, text_)) return;
      for (auto& id : gradle_application_ids(text_))
        if (std::find(b_.package_ids.begin(), b_.package_ids.end(), id) == b_.package_ids.end())
          b_.package_ids.push_back(std::move(id));
    }
  }

  void read_dependency_files() {
    if (auto pubspec = read_root_text(root_, "pubspec.yaml"))
      for (auto& name : pubspec_dependencies(*pubspec)) b_.dependencies.push_back(std::move(name) + " (pub)");
    if (auto package = read_root_text(root_, "package.json"))
      for (auto& name : package_json_dependencies(*package)) b_.dependencies.push_back(std::move(name) + " (npm)");
  }

  ProjectBrain finish() {
    sort_unique(b_.dependencies);
    sort_unique(b_.permissions);
    sort_unique(b_.deep_link_schemes);
    return std::move(b_);
  }

  ProjectBrain& brain() { return b_; }

 private:
  void examine_code(const WalkedFile& f, std::string lower_ext) {
    ++b_.code_files;
    ++b_.languages[std::move(lower_ext)];
    if (read_text(root_, f, text_)) b_.lines_of_code += projectmap::count_lines(text_);
    const std::string path = decode_utf8_lossy(f.rel);
    const auto kind = path_kind(platform::to_lower(path));
    if (!kind) return;
    auto& list = *kind == "screen" ? b_.screens : b_.services;
    if (list.size() < kBrainListLimit) list.push_back({path, std::string(*kind)});
  }

  fs::path root_;
  ProjectBrain b_;
  std::string text_;  // one buffer for every file read
};

}  // namespace

void to_json(Json& j, const BrainFile& f) { j = Json{{"path", f.path}, {"kind", f.kind}}; }

void to_json(Json& j, const ProjectBrain& b) {
  j = Json::object();
  j["total_files"] = b.total_files;
  j["code_files"] = b.code_files;
  j["lines_of_code"] = b.lines_of_code;
  Json languages = Json::object();
  for (const auto& [ext, count] : b.languages) languages[ext] = count;
  j["languages"] = std::move(languages);
  j["dependencies"] = b.dependencies;
  j["screens"] = b.screens;
  j["services"] = b.services;
  j["permissions"] = b.permissions;
  j["deep_link_schemes"] = b.deep_link_schemes;
  j["firebase_configured"] = b.firebase_configured;
  j["package_ids"] = b.package_ids;
}

void walk_brain_files(const fs::path& root, const fs::path& folder, std::vector<WalkedFile>& files) {
  platform::WalkPolicy policy;
  policy.skip = skipped_folder;
  policy.each_folder_once = true;
  FileCollector collector(files);
  (void)platform::walk(root, folder, policy, collector);
}

Result<ProjectBrain> scan_project_brain(std::string_view project_path) {
  const fs::path root{std::string(project_path)};
  if (!platform::is_directory(root)) return fail("Not a directory: " + std::string(project_path));

  std::vector<WalkedFile> walked;
  walk_brain_files(root, root, walked);

  Scan scan(root);
  for (const WalkedFile& f : walked) {
    const std::string_view name = file_name_of(f.rel);
    auto& b = scan.brain();
    if (b.total_files <= kBrainFileLimit && ++b.total_files <= kBrainFileLimit) scan.examine(f, name);
    scan.read_build_files(f, name);
  }
  scan.read_dependency_files();
  return scan.finish();
}

}  // namespace zorv::brain
