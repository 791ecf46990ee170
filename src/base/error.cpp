/*
 * Renders AppError as display text, debug text or a JSON message, and builds Io errors from error
 * codes.
 */
#include "base/error.h"

#include <cstring>
#include <fmt/format.h>

namespace zorv {

std::string os_error_text(int errnum) { return fmt::format("{} (os error {})", std::strerror(errnum), errnum); }

AppError AppError::io(const std::error_code& ec) {
  // Codes of these two categories are shown as "<strerror text> (os error N)"; other categories
  // use their own message.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category())
    return io(os_error_text(ec.value()));
  return io(ec.message());
}

std::string app_error_display(const AppError& e) {
  switch (e.kind) {
    case AppError::Kind::Io: return "io error: " + e.text;
    case AppError::Kind::Db: return "database error: " + e.text;
    case AppError::Kind::Message:
    case AppError::Kind::Cancelled:
    case AppError::Kind::TimedOut: return e.text;
  }
  // Reached only by a kind value outside the enum.
  return e.text;
}

std::string app_error_debug(const AppError& e) {
  // Dumping a JSON string quotes and escapes it: a text a"b appears as "a\"b".
  const Json quoted = e.text;
  switch (e.kind) {
    case AppError::Kind::Io: return "Io(" + quoted.dump() + ")";
    case AppError::Kind::Db: return "Db(" + quoted.dump() + ")";
    case AppError::Kind::Message:
    case AppError::Kind::Cancelled:
    case AppError::Kind::TimedOut: return "Message(" + quoted.dump() + ")";
  }
  return quoted.dump();
}

Json error_to_json_message(const AppError& e) {
  Json j = Json::object();
  j["message"] = app_error_display(e);
  return j;
}

}  // namespace zorv
