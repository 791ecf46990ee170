#include "app/commands.h"

#include "app/chats.h"
#include "app/projects.h"
#include "app/settings.h"
#include "files/commands.h"
#include "projectmap/commands.h"
#include "toolchain/commands.h"
#include "worker/catalogue.h"
#include "worker/runtime.h"

namespace zorv {

CommandTable build_command_table() {
  CommandTable t;
  register_settings_commands(t);
  register_chat_commands(t);
  register_project_commands(t);
  worker::register_worker_commands(t);
  worker::register_worker_model_commands(t);
  register_files_commands(t);
  toolchain::register_toolchain_commands(t);
  projectmap::register_projectmap_commands(t);
  return t;
}

}  // namespace zorv
