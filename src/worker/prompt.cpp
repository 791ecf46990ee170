#include "worker/prompt.h"

#include <span>

#include "backend/block.h"
#include "base/resources.h"
#include "store/settings.h"
#include "base/template.h"
#include "base/utf8.h"
#include "docs/index.h"
#include "files/zorv_dir.h"
#include "git/runner.h"
#include "memory/store.h"
#include "platform/process.h"
#include "projectmap/summary.h"
#include "toolchain/refresh.h"
#include "vault/placeholders.h"
#include "vault/vault.h"

namespace zorv::worker {

namespace {

#ifdef _WIN32
constexpr std::string_view kPlatformName = "Windows";
constexpr std::string_view kPlatformText = "worker/platform_windows.txt";
#else
constexpr std::string_view kPlatformName = "Linux";
constexpr std::string_view kPlatformText = "worker/platform_linux.txt";
#endif

struct PromptInputs {
  const WorkerServices& services;
  std::string_view project_path;
  std::string_view task_prompt;
  const PromptOptions& options;
  // The task prompt's vector; absent without an embedding configuration.
  const std::optional<memory::Vector>& query;
};

// Each section returns its whole text, separator included, or the empty text when it is left out.
using Section = std::string (*)(const PromptInputs&);

std::string identity(const PromptInputs& in) {
  const auto text = resource_text(in.options.in_house ? "worker/identity_branded.txt" : "worker/identity_generic.txt");
  return fill_template(text, {kPlatformName});
}

// The project's blueprint, trimmed, as the authority the agent must follow. Read here rather than
// through blueprint/, which builds on the worker; any failure to read it counts as no blueprint.
std::string project_blueprint(const PromptInputs& in) {
  auto text = files::read_zorv_file(in.project_path, "blueprint.md");
  if (!text || !*text || !is_valid_utf8(**text)) return {};
  const std::string_view trimmed = trim_white_space(**text);
  if (trimmed.empty()) return {};
  return fill_template(resource_text("blueprint/prompt_section.txt"), {trimmed});
}

std::string environment_and_rules(const PromptInputs&) {
  std::string out(kSectionSeparator);
  out += resource_text("worker/environment_setup.txt");
  out += fill_template(resource_text(kPlatformText), {platform::command_interpreter().program});
  out += '\n';
  out += resource_text("worker/agnostic_rules.txt");
  return out;
}

std::string failure_playbook(const PromptInputs&) {
  return std::string(kSectionSeparator) + std::string(resource_text("worker/failure_playbook.txt"));
}

std::string tool_use(const PromptInputs& in) {
  return "\n\n\n====\n\n" + fill_every_slot(resource_text("worker/tool_use.txt"), in.project_path);
}

std::string project_map(const PromptInputs& in) {
  return projectmap::project_map_prompt_section(std::string(in.project_path)).value_or(std::string{});
}

std::string flutter_intelligence(const PromptInputs& in) {
  return flutter_intelligence_block(std::filesystem::path(in.project_path)).value_or(std::string{});
}

std::string known_environment(const PromptInputs& in) {
  return toolchain::environment_block(in.services.env_refresh(), std::filesystem::path(std::string(in.project_path)));
}

std::string plan_mode(const PromptInputs& in) {
  if (!in.options.plan_mode) return {};
  return std::string(kSectionSeparator) + std::string(resource_text("worker/plan_mode.txt"));
}

// Recall failures only leave the section out.
std::string project_memory(const PromptInputs& in) {
  if (!in.query) return {};
  auto hits = memory::recall_memories(in.services.state, in.project_path, *in.query, memory::kPromptRecallLimit);
  return hits ? memory::memory_recall_block(*hits) : std::string{};
}

std::string pinned_docs(const PromptInputs& in) {
  if (!in.query) return {};
  return docs::docs_recall_block(in.services.state, in.project_path, *in.query);
}

std::string version_control(const PromptInputs& in) {
  // Exactly "true": no trimming, no case folding; a failed read counts as off.
  const auto setting = get_setting(in.services.state, "vcs.auto");
  if (!setting || *setting != "true") return {};
  if (!git::is_git_repo(std::filesystem::path(in.project_path))) return {};
  return std::string(kSectionSeparator) + std::string(resource_text("worker/version_control.txt"));
}

// Names only, locked or not: the model writes placeholders and never sees a value. A failed read
// counts as no entries. A name the project and the global scope share is one placeholder (the
// project's entry, listed first, is what it expands to).
std::string security_vault(const PromptInputs& in) {
  const auto entries = vault::list_vault_entries(in.services.state, in.project_path);
  if (!entries || entries->empty()) return {};
  std::string out(kSectionSeparator);
  out += resource_text("worker/security_vault.txt");
  const std::string* previous = nullptr;
  for (const auto& entry : *entries) {
    if (previous && *previous == entry.name) continue;
    previous = &entry.name;
    out += "- ";
    out += vault::vault_placeholder(entry.name);
    out += '\n';
  }
  return out;
}

// In prompt order; a new section is one more line here.
constexpr Section kSections[] = {
    identity,
    project_blueprint,
    environment_and_rules,
    failure_playbook,
    tool_use,
    project_map,
    [](const PromptInputs& in) { return backend::backend_block(in.task_prompt, in.project_path).value_or(""); },
    flutter_intelligence,
    known_environment,
    plan_mode,
    project_memory,
    pinned_docs,
    version_control,
    security_vault,
};

}  // namespace

std::string_view platform_name() { return kPlatformName; }

SystemPrompt build_task_system_prompt(const WorkerServices& services, std::string_view project_path,
                                      std::string_view task_prompt, const PromptOptions& options,
                                      platform::HttpClient& client, const platform::CancelFlag& cancel) {
  SystemPrompt out;
  if (auto config = memory::embedding_config(services.state, services.deployment)) out.embedding = std::move(*config);
  std::optional<memory::Vector> query;
  if (out.embedding) query = memory::embed_text(client, *out.embedding, task_prompt, cancel);
  const PromptInputs in{services, project_path, task_prompt, options, query};
  for (const Section section : kSections) out.text += section(in);
  return out;
}

std::string build_system_prompt(const WorkerServices& services, std::string_view project_path,
                                std::string_view task_prompt, const PromptOptions& options) {
  platform::HttpClient client;
  return build_task_system_prompt(services, project_path, task_prompt, options, client, nullptr).text;
}

Json initial_messages(std::string_view system_prompt, std::string_view task_prompt) {
  Json messages = Json::array();
  messages.push_back(Json{{"role", "system"}, {"content", system_prompt}});
  std::string task = "<task>\n";
  task += task_prompt;
  task += "\n</task>";
  messages.push_back(Json{{"role", "user"}, {"content", std::move(task)}});
  return messages;
}

}  // namespace zorv::worker
