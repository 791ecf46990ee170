/*
 * Registers two asynchronous commands: google_sign_in runs the browser sign-in with the resolved
 * Google client settings and replies with the ID token, and save_user checks a profile argument
 * and upserts it into MongoDB at MONGODB_URI. Both pass their Result or Status to reply_plain.
 */
#include "auth/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "auth/profile.h"
#include "auth/sign_in.h"
#include "platform/opener.h"
#include "platform/paths.h"

namespace zorv::auth {

// Both commands reject with a plain JSON string, not an error object.
namespace {

Result<std::string> sign_in(AppContext& ctx) {
  auto config = resolve_google_config(ctx.deployment, read_client_overrides());
  if (!config) return fail(std::move(config.error()));
  SignInOptions options;
  options.config = std::move(*config);
  // The browser opener's result is dropped, so a failed open does not end the sign-in; it still
  // waits for a redirect until its limit or the stop flag.
  options.open_browser = [](const std::string& url) { (void)platform::open_in_browser(url); };
  // Uses the app's shutdown flag as the stop flag, so closing the app ends a pending wait for the
  // redirect.
  options.stop = ctx.shutdown;
  return google_sign_in(options);
}

Reply save_user(const Args& a) {
  auto profile = parse_user_profile(a.value("profile"));
  // A malformed profile is rejected here, naming the command, the "profile" argument and the
  // parser's reason, before MONGODB_URI is read or any connection is tried.
  if (!profile) return Reply::reject(Json(arg_rejection(a.command(), "profile", profile.error())));
  return reply_plain(save_user_profile(*profile, platform::env_var("MONGODB_URI"), libmongoc_seam()));
}

}  // namespace

void register_commands(CommandTable& t) {
  t.add("google_sign_in", Mode::Async, {}, [](AppContext& ctx, const Args&) { return reply_plain(sign_in(ctx)); });
  t.add("save_user", Mode::Async, {value_arg("profile")}, [](AppContext&, const Args& a) { return save_user(a); });
}

}  // namespace zorv::auth
