#pragma once
// The guard every background task runs its body in.
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::platform {

inline constexpr std::string_view kGuardedFailure =
    "Internal agent error (panic) — please retry. This has been guarded.";

// The body's outcome, an exception escaping it turned into the failure `failure_text`: one task's
// internal fault must neither end the application nor leave its stream without its closing event,
// which the task sends after it has unregistered itself.
template <class Body>
auto run_guarded(Body&& body, std::string_view failure_text = kGuardedFailure) -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return fail(std::string(failure_text));
  }
}

}  // namespace zorv::platform
