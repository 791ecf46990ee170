#pragma once
// google_sign_in and save_user: both asynchronous, both rejecting with a plain text.
namespace zorv {
class CommandTable;
}

namespace zorv::auth {

void register_commands(CommandTable& table);

}  // namespace zorv::auth
