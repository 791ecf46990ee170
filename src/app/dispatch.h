#pragma once
// Named commands: each module declares its commands (name, mode, arguments, body) in its own
// register_commands; the dispatcher matches names, extracts arguments and answers exactly once.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_text.h"
#include "base/json_write.h"

namespace zorv {

struct AppContext;

enum class Mode {
  Sync,   // runs on the command thread, one at a time, in arrival order
  Async,  // runs on a task thread; answers when done
  Task,   // a synchronous entry that starts background work and answers at once
};

enum class ArgKind { Text, OptText, Bool, OptBool, Int, OptInt, OptUsize, Value, OptValue };

struct ArgSpec {
  std::string key;  // camelCase key in the payload
  ArgKind kind;
  bool secret = false;  // a rejection names the value's type but never the value
};

inline ArgSpec text_arg(std::string key) { return {std::move(key), ArgKind::Text}; }
// A passphrase or a credential: a PIN sent as a JSON number must not come back in the error text.
inline ArgSpec secret_text_arg(std::string key) { return {std::move(key), ArgKind::Text, true}; }
inline ArgSpec opt_text_arg(std::string key) { return {std::move(key), ArgKind::OptText}; }
inline ArgSpec bool_arg(std::string key) { return {std::move(key), ArgKind::Bool}; }
inline ArgSpec opt_bool_arg(std::string key) { return {std::move(key), ArgKind::OptBool}; }
inline ArgSpec int_arg(std::string key) { return {std::move(key), ArgKind::Int}; }
inline ArgSpec opt_int_arg(std::string key) { return {std::move(key), ArgKind::OptInt}; }
// An unsigned whole number (a count or a limit): -1 and 1.5 are refused.
inline ArgSpec opt_usize_arg(std::string key) { return {std::move(key), ArgKind::OptUsize}; }
// Records and lists: the body reads the JSON itself (see arg_rejection for its errors).
inline ArgSpec value_arg(std::string key) { return {std::move(key), ArgKind::Value}; }
inline ArgSpec opt_value_arg(std::string key) { return {std::move(key), ArgKind::OptValue}; }

// Extracted arguments, read by the key the command declared. Reading a key the command did not
// declare, or with another kind than declared, throws ArgMisuse: a programming error that the test
// running every registered body finds before a user does.
struct ArgMisuse : std::logic_error {
  using std::logic_error::logic_error;
};

class Args {
 public:
  using Value = std::variant<std::monostate, std::string, bool, std::int32_t, std::uint64_t, Json>;
  Args(std::string command, std::vector<ArgSpec> specs, std::vector<Value> values)
      : command_(std::move(command)), specs_(std::move(specs)), values_(std::move(values)) {}

  const std::string& text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  bool flag(std::string_view key) const;
  std::optional<bool> opt_flag(std::string_view key) const;
  std::int32_t int32(std::string_view key) const;
  std::optional<std::int32_t> opt_int32(std::string_view key) const;
  std::optional<std::uint64_t> opt_usize(std::string_view key) const;
  const Json& value(std::string_view key) const;
  std::optional<Json> opt_value(std::string_view key) const;
  const std::string& command() const { return command_; }

 private:
  const Value& slot(std::string_view key, ArgKind kind) const;
  std::string command_;
  std::vector<ArgSpec> specs_;
  std::vector<Value> values_;
};

// The answer to one invoke: resolve (ok) or reject with a JSON value. A body whose answer grows with
// the project writes its JSON text itself (JsonWriter) and answers with that: the dispatcher, the
// window's bridge and zorv-invoke pass the text on as it is, never reading it back.
struct Reply {
  bool ok = true;
  Json value;
  std::string text;  // when not empty: the answer's JSON text, and `value` is unused

  static Reply resolve(Json v) { return {true, std::move(v), {}}; }
  static Reply reject(Json v) { return {false, std::move(v), {}}; }
  static Reply resolve_text(std::string json) { return {true, nullptr, std::move(json)}; }
  bool is_text() const { return !text.empty(); }
  // The JSON text that goes out.
  std::string wire_text() const;
  std::string take_wire_text() &&;
};

Reply reply_error(const AppError& e);                              // rejects with {"message": …}
Reply reply_unit(const Status& r);                                 // null or the error object
Reply reply_json(const Result<std::optional<std::string>>& r);     // text, null or the error object
template <class T>
Reply reply_result(const Result<T>& r) {
  if (!r) return reply_error(r.error());
  return Reply::resolve(Json(*r));
}
// For the commands that reject with the error's display text as a plain JSON string instead of an
// error object; a success is the value (null for none).
template <class T>
Reply reply_plain(const Result<T>& r) {
  if (!r) return Reply::reject(Json(app_error_display(r.error())));
  if constexpr (std::is_void_v<T>) {
    return Reply::resolve(nullptr);
  } else {
    return Reply::resolve(Json(*r));
  }
}
// A value written as text by the write_json(JsonWriter&, const T&) beside its type.
template <class T>
Reply reply_written(const T& value, std::size_t expected_size = 4096) {
  JsonWriter w(expected_size);
  write_json(w, value);
  return Reply::resolve_text(w.take());
}
template <class T>
Reply reply_written(const Result<T>& r, std::size_t expected_size = 4096) {
  if (!r) return reply_error(r.error());
  return reply_written(*r, expected_size);
}

// "invalid args `{key}` for command `{command}`: {reason}"
std::string arg_rejection(std::string_view command, std::string_view key, std::string_view reason);

using CommandBody = std::function<Reply(AppContext&, const Args&)>;

struct Command {
  std::string name;
  Mode mode;
  std::vector<ArgSpec> args;
  CommandBody body;
};

class CommandTable {
 public:
  static constexpr std::size_t kMinNameLength = 7;
  static constexpr std::size_t kMaxNameLength = 23;

  // Names are lower-case snake_case of 7 to 23 bytes; a second registration of a name replaces nothing
  // and aborts (a programming error).
  void add(std::string name, Mode mode, std::vector<ArgSpec> args, CommandBody body);
  // Exact, case-sensitive; names outside the length range are refused without comparing.
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;
  std::size_t size() const { return count_; }

 private:
  std::vector<Command> by_length_[kMaxNameLength + 1];
  std::size_t count_ = 0;
};

struct Invoke {
  std::string name;
  Json payload = Json::object();
  bool bytes_payload = false;  // a raw byte payload instead of JSON
  std::function<void(Reply)> respond;
};

// Extracts the declared arguments; the error is the whole rejection text.
std::expected<Args, std::string> extract_args(const Command& cmd, const Json& payload, bool bytes_payload);

// Routes one invoke. False (invoke dropped unanswered) when the name is unknown. Synchronous and
// task entries have answered when this returns; asynchronous ones answer from their task thread.
bool dispatch_command(AppContext& ctx, const CommandTable& table, Invoke&& invoke);

// The command thread: invokes are dispatched one at a time in arrival order; an unknown name is
// rejected with "Command {name} not found".
class Dispatcher {
 public:
  Dispatcher(AppContext& ctx, const CommandTable& table);
  ~Dispatcher();  // finishes the invokes already queued
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  void submit(Invoke invoke);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorv
