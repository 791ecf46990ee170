#pragma once
// The one error value of the program's own operations, and the replies built from it.
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

#include "base/json.h"

namespace zorv {

struct AppError {
  // Cancelled and TimedOut display their text alone, like Message; code tests the kind, never the text.
  enum class Kind { Io, Db, Message, Cancelled, TimedOut };
  Kind kind = Kind::Message;
  std::string text;  // the underlying error's description (Io, Db) or the message itself

  static AppError io(std::string description) { return {Kind::Io, std::move(description)}; }
  static AppError io(const std::error_code& ec);
  static AppError db(std::string description) { return {Kind::Db, std::move(description)}; }
  static AppError message(std::string text) { return {Kind::Message, std::move(text)}; }
  static AppError cancelled(std::string text) { return {Kind::Cancelled, std::move(text)}; }
  static AppError timed_out(std::string text) { return {Kind::TimedOut, std::move(text)}; }

  bool is_cancelled() const { return kind == Kind::Cancelled; }
  bool is_timed_out() const { return kind == Kind::TimedOut; }

  bool operator==(const AppError&) const = default;
};

template <class T>
using Result = std::expected<T, AppError>;
using Status = Result<void>;

inline std::unexpected<AppError> fail(std::string message) { return std::unexpected(AppError::message(std::move(message))); }
inline std::unexpected<AppError> fail(AppError e) { return std::unexpected(std::move(e)); }

// "io error: …", "database error: …" or the message alone.
std::string app_error_display(const AppError& e);
// Io("…"), Db("…"), Message("…"): only for start-up failure messages.
std::string app_error_debug(const AppError& e);
// {"message": display text}
Json error_to_json_message(const AppError& e);

// The error text of the operating system for errno-style codes, with the code, as "… (os error N)".
std::string os_error_text(int errnum);

}  // namespace zorv
