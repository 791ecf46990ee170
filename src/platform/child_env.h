#pragma once
// The environment of the commands the program runs on the model's behalf. Those commands run what a
// model (or an instruction planted in a file it read) asks for, so they never see the program's own
// configuration: its sign-in secret, its database address and its deployment values.
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace zorv::platform {

// GOOGLE_CLIENT_SECRET, MONGODB_URI and every ZORV_* variable.
bool is_program_secret_variable(std::string_view name);

// A removal for each such variable set in this process's environment, for ProcessSpec::env.
std::vector<EnvOverride> without_program_secrets();

// The same, and every editor a command may open (git's for a commit without a message, a rebase's
// plan, crontab's) set to one that ends at once: nobody is there to close an editor, which would
// hold the command until its time-out.
std::vector<EnvOverride> unattended_command_env();

}  // namespace zorv::platform
