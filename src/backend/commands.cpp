/*
 * Registers the Backend panel's commands. Each handler reads its declared arguments by name, calls
 * the backend function and turns the result into a reply. The Async ones pass ctx.shutdown, so
 * closing the app cancels a request or summary in flight.
 */
#include "backend/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "backend/backend_file.h"
#include "backend/request.h"
#include "backend/summary.h"

namespace zorv::backend {

// These commands reject with a plain JSON string, not an error object.
namespace {

Reply send_request(AppContext& ctx, const Args& a) {
  auto headers = parse_header_pairs(a.value("headers"));
  // Malformed headers are rejected before anything is sent, with a reason that names types, never
  // values.
  if (!headers) return Reply::reject(Json(arg_rejection(a.command(), "headers", headers.error())));
  return reply_plain(http_request({a.text("method"), a.text("url"), std::move(*headers), a.opt_text("body")}, ctx.shutdown));
}

}  // namespace

void register_commands(CommandTable& t) {
  t.add("backend_save", Mode::Sync, {text_arg("projectPath"), text_arg("data")}, [](AppContext&, const Args& a) {
    return reply_plain(backend_save(a.text("projectPath"), a.text("data")));
  });
  t.add("backend_load", Mode::Sync, {text_arg("projectPath")}, [](AppContext&, const Args& a) {
    return reply_json(read_backend_summary(a.text("projectPath")));
  });
  t.add("http_request", Mode::Async,
        {text_arg("method"), text_arg("url"), value_arg("headers"), opt_text_arg("body")},
        [](AppContext& ctx, const Args& a) { return send_request(ctx, a); });
  t.add("backend_summarize", Mode::Async, {text_arg("spec")}, [](AppContext& ctx, const Args& a) {
    return reply_plain(backend_summarize(ctx.state, ctx.deployment, a.text("spec"), ctx.shutdown));
  });
}

}  // namespace zorv::backend
