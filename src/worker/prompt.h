#pragma once
// The worker task's system prompt and its first two messages, built once per task.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "memory/embeddings.h"
#include "platform/http.h"
#include "worker/services.h"

namespace zorv::worker {

// Starts every section of the system prompt after the identity.
inline constexpr std::string_view kSectionSeparator = "\n\n====\n\n";

// The platform the identity names: "Linux" on this build, "Windows" on a Windows build.
std::string_view platform_name();

struct PromptOptions {
  bool in_house = false;   // the branded identity
  bool plan_mode = false;  // adds the plan-mode section
};

struct SystemPrompt {
  std::string text;
  // Read once while the prompt is built, and kept for the task's capture at completion; absent when the
  // settings could not be read, which leaves out the recall sections and the capture.
  std::optional<memory::EmbedConfig> embedding;
};

// The whole system prompt. Never fails: a missing or unreadable source leaves its section out. The task
// prompt is embedded once, through the task's client, for both recall sections; the cancel flag ends
// that wait.
SystemPrompt build_task_system_prompt(const WorkerServices& services, std::string_view project_path,
                                      std::string_view task_prompt, const PromptOptions& options,
                                      platform::HttpClient& client, const platform::CancelFlag& cancel);
// The same text, embedding through a client of its own.
std::string build_system_prompt(const WorkerServices& services, std::string_view project_path,
                                std::string_view task_prompt, const PromptOptions& options);

// The FLUTTER PROJECT INTELLIGENCE section, separator included; none for a project whose
// pubspec.yaml is missing, unreadable or does not mention flutter.
std::optional<std::string> flutter_intelligence_block(const std::filesystem::path& project);

// [{"role":"system","content":prompt}, {"role":"user","content":"<task>\n…\n</task>"}]
Json initial_messages(std::string_view system_prompt, std::string_view task_prompt);

}  // namespace zorv::worker
