#include "brain/brain.h"

#include <algorithm>

#include "base/text.h"
#include "base/text_index.h"
#include "base/utf8.h"
#include "brain/rules.h"
#include "files/containment.h"
#include "platform/fs.h"
#include "platform/unicode.h"
#include "projectmap/builder.h"

namespace zorv::brain {

namespace fs = std::filesystem;

namespace {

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

// A walked file's whole content into `text`; false when it cannot be read, is no regular file (a pipe
// or a device is never read: it could wait forever) or is a link out of the project.
bool read_walked(const platform::WalkEntry& f, std::string& text) {
  return !f.leads_out && platform::read_regular_file_at(f.folder_fd, f.name, text).has_value();
}

// A file at the project's top as UTF-8 text; false also when a link takes it out of the project.
bool read_top_text(const fs::path& root, std::string_view name, std::string& text) {
  auto path = files::resolve_project_path(root, name);
  return path && platform::read_regular_file_into(*path, text) && is_valid_utf8(text);
}

// The lower-cased form the rules compare; bytes that are not UTF-8 are replaced first.
std::string lowered(std::string_view s) { return platform::to_lower(is_valid_utf8(s) ? s : decode_utf8_lossy(s)); }

class Scan {
 public:
  explicit Scan(fs::path root) : root_(std::move(root)) {}
  Scan(const Scan&) = delete;  // the id index points at b_
  Scan& operator=(const Scan&) = delete;

  void file(const platform::WalkEntry& f) {
    const std::string_view name = f.name;
    // Counted up to one past the limit; that last file is not examined.
    if (b_.total_files <= kBrainFileLimit && ++b_.total_files <= kBrainFileLimit) examine(f, name);
    read_build_file(f, name);
  }

  ProjectBrain finish() {
    if (read_top_text(root_, "pubspec.yaml", text_))
      for (auto& name : pubspec_dependencies(text_)) b_.dependencies.push_back(std::move(name) + " (pub)");
    if (read_top_text(root_, "package.json", text_))
      for (auto& name : package_json_dependencies(text_)) b_.dependencies.push_back(std::move(name) + " (npm)");
    sort_unique(b_.dependencies);
    sort_unique(b_.permissions);
    sort_unique(b_.deep_link_schemes);
    return std::move(b_);
  }

 private:
  void examine(const platform::WalkEntry& f, std::string_view name) {
    if (const auto ext = projectmap::split_file_name(name).extension) {
      std::string lower_ext = lowered(*ext);
      if (is_code_extension(lower_ext)) examine_code(f, std::move(lower_ext));
    }
    if (!b_.firebase_configured) {
      const std::string lower_name = lowered(name);
      b_.firebase_configured = lower_name == "google-services.json" || lower_name == "googleservice-info.plist";
    }
  }

  void examine_code(const platform::WalkEntry& f, std::string lower_ext) {
    const std::string_view rel = f.rel;
    ++b_.code_files;
    ++b_.languages[std::move(lower_ext)];
    if (read_walked(f, text_))
      b_.lines_of_code += count_utf8_lines(text_).value_or(0);
    const auto kind = path_kind(lowered(rel));
    if (!kind) return;
    auto& list = *kind == "screen" ? b_.screens : b_.services;
    if (list.size() < kBrainListLimit) list.push_back({decode_utf8_lossy(rel), std::string(*kind)});
  }

  // Manifests and Gradle files count wherever the walk finds them, also past the examination limit.
  void read_build_file(const platform::WalkEntry& f, std::string_view name) {
    if (equals_ascii_nocase(name, "AndroidManifest.xml")) {
      if (!read_walked(f, text_) || !is_valid_utf8(text_)) return;
      auto facts = manifest_facts(text_);
      for (auto& p : facts.permissions) b_.permissions.push_back(std::move(p));
      for (auto& s : facts.schemes) b_.deep_link_schemes.push_back(std::move(s));
    } else if (name == "build.gradle" || name == "build.gradle.kts") {
      if (!read_walked(f, text_) || !is_valid_utf8(text_)) return;
      // Ids of every Gradle file so far, looked up by text: one file may hold many thousands.
      for (const std::string_view id : gradle_application_ids(text_)) {
        const auto number = static_cast<std::uint32_t>(b_.package_ids.size());
        if (package_id_index_.find_or_add(id, number) == number) b_.package_ids.emplace_back(id);
      }
    }
  }

  fs::path root_;
  ProjectBrain b_;
  struct PackageIdOf {
    const ProjectBrain* b;
    std::string_view operator()(std::uint32_t i) const { return b->package_ids[i]; }
  };
  TextIndex<PackageIdOf> package_id_index_{PackageIdOf{&b_}};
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

void write_json(JsonWriter& w, const ProjectBrain& b) {
  const auto files = [&](std::string_view key, const std::vector<BrainFile>& list) {
    w.key(key).begin_array();
    for (const auto& f : list) w.begin_object().field("path", f.path).field("kind", f.kind).end_object();
    w.end_array();
  };
  w.begin_object();
  w.field("total_files", b.total_files).field("code_files", b.code_files).field("lines_of_code", b.lines_of_code);
  w.key("languages").begin_object();
  for (const auto& [ext, count] : b.languages) w.field(ext, count);
  w.end_object();
  w.key("dependencies").strings(b.dependencies);
  files("screens", b.screens);
  files("services", b.services);
  w.key("permissions").strings(b.permissions);
  w.key("deep_link_schemes").strings(b.deep_link_schemes);
  w.field("firebase_configured", b.firebase_configured);
  w.key("package_ids").strings(b.package_ids);
  w.end_object();
}

void walk_brain_files(const fs::path& root, const std::function<void(const platform::WalkEntry&)>& visit) {
  files::for_each_project_file(root, kBrainFileLimit, visit);
}

Result<ProjectBrain> scan_project_brain(std::string_view project_path) {
  const fs::path root{std::string(project_path)};
  if (project_path.empty() || !platform::is_directory(root)) return fail("Not a directory: " + std::string(project_path));
  Scan scan(root);
  walk_brain_files(root, [&](const platform::WalkEntry& f) { scan.file(f); });
  return scan.finish();
}

}  // namespace zorv::brain
