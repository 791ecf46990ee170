#pragma once
// The Backend panel: backend_save and backend_load (synchronous), http_request and backend_summarize
// (asynchronous). All but backend_load reject with a plain text.
namespace zorv {
class CommandTable;
}

namespace zorv::backend {

void register_commands(CommandTable& table);

}  // namespace zorv::backend
