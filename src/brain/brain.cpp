#include "brain/brain.h"

#include <algorithm>

#include "base/text.h"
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

// What counts as a file and where the listing stops, shared by the plain walk and the scan: once
// past the limit no folder is listed, and a folder whose file passed it lists no further.
class LimitedFiles : public platform::WalkVisitor {
 public:
  bool wants_more() override { return seen_ <= kBrainFileLimit; }
  platform::WalkStep visit(const platform::WalkEntry& e) override {
    if (e.is_dir) return platform::WalkStep::Enter;
    const bool was_full = seen_ >= kBrainFileLimit;
    ++seen_;
    on_file(e);
    return was_full ? platform::WalkStep::EndFolder : platform::WalkStep::Next;
  }

 protected:
  virtual void on_file(const platform::WalkEntry& e) = 0;

 private:
  std::size_t seen_ = 0;
};

class FileCollector final : public LimitedFiles {
 public:
  explicit FileCollector(std::vector<WalkedFile>& files) : files_(files) {}

 private:
  void on_file(const platform::WalkEntry& e) override { files_.push_back({e.rel, e.leads_out}); }
  std::vector<WalkedFile>& files_;
};

void walk_project(const fs::path& root, const fs::path& folder, platform::WalkVisitor& visitor) {
  platform::WalkPolicy policy;
  policy.skip = skipped_folder;
  policy.each_folder_once = true;
  (void)platform::walk(root, folder, policy, visitor);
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

// Reads a walked file as UTF-8 text into `text`; false when it is a link out of the project, no
// regular file, unreadable or not UTF-8.
bool read_text(const platform::WalkEntry& e, std::string& text) {
  if (e.leads_out) return false;
  if (!platform::read_regular_file_into(e.path, text)) return false;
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

// The lower-cased form the rules compare; bytes that are not UTF-8 are replaced first.
std::string lowered(std::string_view s) { return platform::to_lower(is_valid_utf8(s) ? s : decode_utf8_lossy(s)); }

// Each file is looked at as the walk reaches it, through the path the walk already built.
class Scan final : public LimitedFiles {
 public:
  ProjectBrain finish(const fs::path& root) {
    if (auto pubspec = read_root_text(root, "pubspec.yaml"))
      for (auto& name : pubspec_dependencies(*pubspec)) b_.dependencies.push_back(std::move(name) + " (pub)");
    if (auto package = read_root_text(root, "package.json"))
      for (auto& name : package_json_dependencies(*package)) b_.dependencies.push_back(std::move(name) + " (npm)");
    sort_unique(b_.dependencies);
    sort_unique(b_.permissions);
    sort_unique(b_.deep_link_schemes);
    return std::move(b_);
  }

 private:
  void on_file(const platform::WalkEntry& e) override {
    // Counted up to one past the limit; that last file is not examined.
    if (b_.total_files <= kBrainFileLimit && ++b_.total_files <= kBrainFileLimit) examine(e);
    read_build_file(e);
  }

  void examine(const platform::WalkEntry& e) {
    if (const auto ext = projectmap::split_file_name(e.name).extension) {
      std::string lower_ext = lowered(*ext);
      if (is_code_extension(lower_ext)) examine_code(e, std::move(lower_ext));
    }
    if (!b_.firebase_configured) {
      const std::string lower_name = lowered(e.name);
      b_.firebase_configured = lower_name == "google-services.json" || lower_name == "googleservice-info.plist";
    }
  }

  void examine_code(const platform::WalkEntry& e, std::string lower_ext) {
    ++b_.code_files;
    ++b_.languages[std::move(lower_ext)];
    if (!e.leads_out && platform::read_regular_file_into(e.path, text_))
      b_.lines_of_code += count_utf8_lines(text_).value_or(0);
    const auto kind = path_kind(lowered(e.rel));
    if (!kind) return;
    auto& list = *kind == "screen" ? b_.screens : b_.services;
    if (list.size() < kBrainListLimit) list.push_back({decode_utf8_lossy(e.rel), std::string(*kind)});
  }

  // Manifests and Gradle files count wherever the walk finds them, also past the examination limit.
  void read_build_file(const platform::WalkEntry& e) {
    if (equals_ascii_nocase(e.name, "AndroidManifest.xml")) {
      if (!read_text(e, text_)) return;
      auto facts = manifest_facts(text_);
      for (auto& p : facts.permissions) b_.permissions.push_back(std::move(p));
      for (auto& s : facts.schemes) b_.deep_link_schemes.push_back(std::move(s));
    } else if (e.name == "build.gradle" || e.name == "build.gradle.kts") {
      if (!read_text(e, text_)) return;
      for (auto& id : gradle_application_ids(text_))
        if (std::find(b_.package_ids.begin(), b_.package_ids.end(), id) == b_.package_ids.end())
          b_.package_ids.push_back(std::move(id));
    }
  }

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
  FileCollector collector(files);
  walk_project(root, folder, collector);
}

Result<ProjectBrain> scan_project_brain(std::string_view project_path) {
  const fs::path root{std::string(project_path)};
  if (!platform::is_directory(root)) return fail("Not a directory: " + std::string(project_path));
  Scan scan;
  walk_project(root, root, scan);
  return scan.finish(root);
}

}  // namespace zorv::brain
