/*
 * Builds environment overrides for child commands. Each program secret set in this process's
 * environment becomes a removal, and the unattended set adds editor variables after those
 * removals.
 */
#include "platform/child_env.h"

#include <array>
#include <string>

extern char** environ;

namespace zorv::platform {

namespace {

constexpr std::array<std::string_view, 2> kSecretNames = {"GOOGLE_CLIENT_SECRET", "MONGODB_URI"};
constexpr std::string_view kDeploymentPrefix = "ZORV_";

}  // namespace

bool is_program_secret_variable(std::string_view name) {
  for (auto s : kSecretNames)
    if (name == s) return true;
  return name.starts_with(kDeploymentPrefix);
}

std::vector<EnvOverride> without_program_secrets() {
  std::vector<EnvOverride> out;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view kv(*e);
    const auto eq = kv.find('=');
    // Entries without '=' or with an empty name are skipped.
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string_view name = kv.substr(0, eq);
    if (is_program_secret_variable(name)) out.push_back({std::string(name), std::nullopt});
  }
  return out;
}

std::vector<EnvOverride> unattended_command_env() {
  std::vector<EnvOverride> out = without_program_secrets();
  // Each editor variable names true, which exits at once with success, so a command that opens an
  // editor continues immediately.
  for (const char* name : {"GIT_EDITOR", "GIT_SEQUENCE_EDITOR", "VISUAL", "EDITOR"}) out.push_back({name, "true"});
  return out;
}

}  // namespace zorv::platform
