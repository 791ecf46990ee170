#pragma once
// Google sign-in: a one-shot loopback listener receives the browser's redirect, the code is exchanged
// for tokens, and the ID token goes back to the caller. Nothing is kept between sign-ins.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "auth/oauth.h"
#include "base/error.h"
#include "platform/runtime.h"

namespace zorv::auth {

// The page every counted redirect request gets, whatever it carried.
inline constexpr std::string_view kSignedInPage =
    "<html><body style='font-family:system-ui;text-align:center;padding-top:80px;background:#0d0e12;color:#e8e9ee'>"
    "<h2>Signed in \xE2\x9C\x93</h2><p>You can close this window and return to Zorv.</p></body></html>";

inline constexpr std::chrono::seconds kRedirectWaitLimit{300};
inline constexpr std::chrono::seconds kTokenExchangeLimit{60};
// A request head above this is refused and not counted.
inline constexpr std::size_t kMaxRequestHead = 8 * 1024;

// An HTTP listener on 127.0.0.1 with a port the system chose, for one sign-in. Only a GET of "/" with
// a query counts as the redirect; anything else (a favicon, a stray local request) gets 404 and the
// wait goes on. Stopped, its port freed, when destroyed.
class RedirectListener {
 public:
  // Fails with "loopback server: …".
  static Result<std::unique_ptr<RedirectListener>> start();
  ~RedirectListener();
  RedirectListener(const RedirectListener&) = delete;
  RedirectListener& operator=(const RedirectListener&) = delete;

  int port() const;
  // The request target (path and query as sent) of the first counted request; it has been answered
  // with kSignedInPage. Fails with TimedOut "Google sign-in timed out" after `limit`, and with Cancelled
  // "Google sign-in cancelled" once `stop` is set (the app is closing).
  Result<std::string> next_redirect(std::chrono::milliseconds limit, const platform::CancelFlag& stop);

  struct Impl;

 private:
  explicit RedirectListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Waits for the redirect and returns its code: empty when it carried none or its state is not
// `state`. The listener is stopped before this returns.
Result<std::string> wait_for_oauth_redirect(std::unique_ptr<RedirectListener> listener, std::string_view state,
                                            std::chrono::milliseconds limit, const platform::CancelFlag& stop);

struct SignInOptions {
  GoogleOAuthConfig config;
  // Shows the consent page; the real one hands the URL to the desktop's opener. Failures are silent:
  // the sign-in then times out.
  std::function<void(const std::string& url)> open_browser;
  std::chrono::milliseconds redirect_wait = kRedirectWaitLimit;
  std::chrono::milliseconds token_timeout = kTokenExchangeLimit;
  platform::CancelFlag stop;  // set when the app closes
};

// The ID token, or the error whose text is the command's plain rejection.
Result<std::string> google_sign_in(const SignInOptions& options);

}  // namespace zorv::auth
