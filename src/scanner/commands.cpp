#include "scanner/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "scanner/scanner.h"

namespace zorv::scanner {

void register_commands(CommandTable& t) {
  t.add("scan_secrets", Mode::Sync, {text_arg("text")},
        [](AppContext&, const Args& a) { return Reply::resolve(Json(scan_secrets(a.text("text")))); });
}

}  // namespace zorv::scanner
