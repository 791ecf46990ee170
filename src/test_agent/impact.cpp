#include "test_agent/impact.h"

#include <cstring>
#include <memory>
#include <fstream>
#include <system_error>

#include "base/text.h"
#include "base/utf8.h"
#include "files/containment.h"
#include "git/runner.h"
#include "platform/unicode.h"
#include "test_agent/path_names.h"
#include "test_agent/project_files.h"

namespace zorv::test_agent {

namespace fs = std::filesystem;

std::string_view risk_level_name(RiskLevel r) {
  switch (r) {
    case RiskLevel::Low: return "Low";
    case RiskLevel::Medium: return "Medium";
    case RiskLevel::High: return "High";
    case RiskLevel::Critical: return "Critical";
  }
  return "Low";
}

std::string_view recommended_test_type_name(RecommendedTestType t) {
  switch (t) {
    case RecommendedTestType::Unit: return "unit";
    case RecommendedTestType::Widget: return "widget";
    case RecommendedTestType::Integration: return "integration";
    case RecommendedTestType::Golden: return "golden";
    case RecommendedTestType::Performance: return "performance";
  }
  return "unit";
}

void to_json(Json& j, RiskLevel r) { j = risk_level_name(r); }
void to_json(Json& j, RecommendedTestType t) { j = recommended_test_type_name(t); }

void to_json(Json& j, const ChangedFile& f) {
  j = Json::object();
  j["path"] = f.path;
  j["kind"] = f.kind;
  j["lines_added"] = f.lines_added;
  j["lines_removed"] = f.lines_removed;
}

void to_json(Json& j, const ImpactReport& r) {
  j = Json::object();
  j["changed_files"] = r.changed_files;
  j["risk_level"] = r.risk_level;
  j["affected_widgets"] = r.affected_widgets;
  j["affected_providers"] = r.affected_providers;
  j["affected_business_logic"] = r.affected_business_logic;
  j["affected_routes"] = r.affected_routes;
  j["recommended_test_types"] = r.recommended_test_types;
}

namespace {

bool contains_one_of(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (auto p : parts)
    if (contains(text, p)) return true;
  return false;
}

// Where a block's last character starts when the block ends before that character does; the
// block's size otherwise. The bytes from there are read again at the front of the next block.
std::size_t complete_prefix(std::string_view block) {
  const std::size_t n = block.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(block[n - back]);
    if ((b & 0xC0) == 0x80) continue;
    if (b < 0xC0) return n;
    const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    return len > back ? n - back : n;
  }
  return n;
}

std::uint64_t count_byte(std::string_view s, char c) {
  std::uint64_t count = 0;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
    if (!hit) break;
    ++count;
    p = static_cast<const char*>(hit) + 1;
  }
  return count;
}

}  // namespace

std::string_view classify_file_role(std::string_view path) {
  const std::string p = platform::to_lower(path);
  if (contains_one_of(p, {"screen", "page", "widget"})) return "widget";
  if (contains_one_of(p, {"provider", "bloc", "cubit", "notifier"})) return "provider";
  if (contains_one_of(p, {"service", "repository", "api"})) return "service";
  if (contains_one_of(p, {"route", "navigation", "go_router"})) return "route";
  if (contains_one_of(p, {"model", "entity"})) return "model";
  if (p.size() > 4 && (p.ends_with(".yaml") || p.ends_with(".json"))) return "config";
  if (contains(p, "config")) return "config";
  return "other";
}

RiskLevel coverage_gap_risk(std::string_view path) {
  const std::string p = platform::to_lower(path);
  if (contains_one_of(p, {"service", "repository", "provider", "bloc"})) return RiskLevel::High;
  if (contains_one_of(p, {"screen", "page", "route"})) return RiskLevel::Medium;
  return RiskLevel::Low;
}

std::string file_stem_str(std::string_view path) {
  const auto name = last_path_component(path, "/");
  if (!name) return std::string(path);
  return std::string(stem_of(*name));
}

std::vector<std::string> changed_files_from_git(const fs::path& project) {
  auto out = git::run_git(project, {"diff", "--name-only", "-z", "--relative", "HEAD"}, git::RunKind::ReadOnly);
  if (!out) out = git::run_git(project, {"diff", "--name-only", "-z", "--relative"}, git::RunKind::ReadOnly);
  std::vector<std::string> files;
  if (!out) return files;
  std::string_view rest = *out;
  while (!rest.empty()) {
    const auto nul = rest.find('\0');
    std::string_view name = rest.substr(0, nul);
    if (!name.empty()) files.emplace_back(name);
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return files;
}

std::uint64_t count_text_lines(const fs::path& file) {
  // Only regular files: opening a named pipe would wait for a writer that may never come.
  std::error_code ec;
  if (names_nothing(file) || !fs::is_regular_file(file, ec)) return 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  constexpr std::size_t kBlock = std::size_t{64} << 10;
  // One block buffer per thread, reused: clearing 64 KiB for every small file would cost more than
  // reading it.
  thread_local const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kBlock + 4);
  char* const buf = block.get();
  std::size_t carried = 0;  // bytes of a character split by the previous block
  std::uint64_t breaks = 0;
  char last = '\n';
  for (;;) {
    const auto got = in.rdbuf()->sgetn(buf + carried, static_cast<std::streamsize>(kBlock));
    if (got <= 0) break;
    const std::string_view bytes(buf, carried + static_cast<std::size_t>(got));
    const std::size_t whole = complete_prefix(bytes);
    if (!is_valid_utf8(bytes.substr(0, whole))) return 0;
    breaks += count_byte(bytes.substr(carried), '\n');
    last = bytes.back();
    carried = bytes.size() - whole;
    std::memmove(buf, buf + whole, carried);
  }
  if (carried > 0 || in.bad()) return 0;
  return breaks + (last != '\n' ? 1 : 0);
}

ImpactReport analyze_impact(const fs::path& project, const std::optional<std::vector<std::string>>& changed_files) {
  const std::vector<std::string> paths =
      changed_files && !changed_files->empty() ? *changed_files : changed_files_from_git(project);
  ImpactReport r;
  r.changed_files.reserve(paths.size());
  for (const auto& path : paths) {
    ChangedFile f;
    f.path = path;
    f.kind = std::string(classify_file_role(path));
    // A listed path may name anything; only what lies inside the project is read.
    if (auto inside = files::resolve_project_path(project, path)) f.lines_added = count_text_lines(*inside);
    if (f.kind == "route") r.affected_routes.push_back(path);
    if (f.kind == "widget") r.affected_widgets.push_back(path);
    if (f.kind == "provider") r.affected_providers.push_back(path);
    if (f.kind == "service") r.affected_business_logic.push_back(path);
    r.changed_files.push_back(std::move(f));
  }
  if (!r.affected_business_logic.empty() || !r.affected_providers.empty())
    r.risk_level = RiskLevel::High;
  else if (!r.affected_widgets.empty() && !r.affected_routes.empty())
    r.risk_level = RiskLevel::Medium;
  r.recommended_test_types.push_back(RecommendedTestType::Unit);
  if (!r.affected_widgets.empty()) r.recommended_test_types.push_back(RecommendedTestType::Widget);
  if (!r.affected_routes.empty() || !r.affected_business_logic.empty())
    r.recommended_test_types.push_back(RecommendedTestType::Integration);
  return r;
}

}  // namespace zorv::test_agent
