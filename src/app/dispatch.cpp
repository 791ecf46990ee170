/*
 * Maps a command name to its registered body, converts the JSON payload into typed arguments and
 * runs the body, answering the caller once. CommandTable buckets commands by name length, so find
 * compares only names of the same size. Dispatcher owns one thread that takes submitted
 * invocations in order. dispatch_command runs a synchronous command on that thread, so it finishes
 * before the next is taken, and spawns an asynchronous one on the runtime. Bad arguments and
 * exceptions thrown by a body both become rejections.
 */
#include "app/dispatch.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "app/context.h"
#include "base/json_text.h"
#include "base/utf8.h"

namespace zorv {

// Scans the declared specs in order; the matching index also indexes values_, because extract_args
// stores exactly one value per spec in the same order.
const Args::Value& Args::slot(std::string_view key, ArgKind kind) const {
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    if (specs_[i].key != key) continue;
    if (specs_[i].kind != kind)
      throw ArgMisuse(fmt::format("command {} reads argument {} with another kind than declared", command_, key));
    return values_.at(i);
  }
  throw ArgMisuse(fmt::format("command {} reads undeclared argument {}", command_, key));
}

const std::string& Args::text(std::string_view key) const {
  // For a required kind, extract_args always stored a value of that type, so std::get cannot fail
  // here.
  return std::get<std::string>(slot(key, ArgKind::Text));
}
std::optional<std::string> Args::opt_text(std::string_view key) const {
  // Optional kinds hold monostate when the key was absent or null, and that reads as nullopt.
  if (auto* s = std::get_if<std::string>(&slot(key, ArgKind::OptText))) return *s;
  return std::nullopt;
}
bool Args::flag(std::string_view key) const { return std::get<bool>(slot(key, ArgKind::Bool)); }
std::optional<bool> Args::opt_flag(std::string_view key) const {
  if (auto* b = std::get_if<bool>(&slot(key, ArgKind::OptBool))) return *b;
  return std::nullopt;
}
std::int32_t Args::int32(std::string_view key) const { return std::get<std::int32_t>(slot(key, ArgKind::Int)); }
std::optional<std::int32_t> Args::opt_int32(std::string_view key) const {
  if (auto* n = std::get_if<std::int32_t>(&slot(key, ArgKind::OptInt))) return *n;
  return std::nullopt;
}
std::optional<std::uint64_t> Args::opt_usize(std::string_view key) const {
  if (auto* n = std::get_if<std::uint64_t>(&slot(key, ArgKind::OptUsize))) return *n;
  return std::nullopt;
}
const Json& Args::value(std::string_view key) const { return std::get<Json>(slot(key, ArgKind::Value)); }
std::optional<Json> Args::opt_value(std::string_view key) const {
  if (auto* j = std::get_if<Json>(&slot(key, ArgKind::OptValue))) return *j;
  return std::nullopt;
}

std::string Reply::wire_text() const { return is_text() ? text : json_dump(value); }
// Moves the text out instead of copying it, leaving this reply's text emptied.
std::string Reply::take_wire_text() && { return is_text() ? std::move(text) : json_dump(value); }

Reply reply_error(const AppError& e) { return Reply::reject(error_to_json_message(e)); }

Reply reply_unit(const Status& r) {
  if (!r) return reply_error(r.error());
  return Reply::resolve(nullptr);
}

Reply reply_json(const Result<std::optional<std::string>>& r) {
  if (!r) return reply_error(r.error());
  // A result holding no text resolves to null; otherwise it resolves with the text.
  if (!*r) return Reply::resolve(nullptr);
  return Reply::resolve(**r);
}

std::string arg_rejection(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

void CommandTable::add(std::string name, Mode mode, std::vector<ArgSpec> args, CommandBody body) {
  // A name whose length is outside the allowed range, or one already present, aborts at once, at
  // start-up while the table is built.
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength || find(name)) {
    fmt::print(stderr, "bad or duplicate command name: {}\n", name);
    std::abort();
  }
  auto& bucket = by_length_[name.size()];
  bucket.push_back(Command{std::move(name), mode, std::move(args), std::move(body)});
  ++count_;
}

const Command* CommandTable::find(std::string_view name) const {
  // Out-of-range lengths return null before the bucket is looked up.
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return nullptr;
  for (const auto& c : by_length_[name.size()])
    if (c.name == name) return &c;
  return nullptr;
}

// Names come out grouped by length, shortest first, and in insertion order within each length.
std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& bucket : by_length_)
    for (const auto& c : bucket) out.push_back(c.name);
  return out;
}

namespace {

// describe_json_value without the value itself.
std::string describe_json_type(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "floating point";
    case Json::value_t::string: return "string";
    default: return describe_json_value(v);
  }
}

std::expected<Args::Value, std::string> convert(const ArgSpec& spec, const Json& v) {
  auto type_error = [&](std::string_view expected) {
    // Secret arguments are described by type only, so the value itself never reaches the error. A
    // number 5 given for a secret text reads "invalid type: integer, expected a string".
    if (spec.secret)
      return std::unexpected(fmt::format("invalid type: {}, expected {}", describe_json_type(v), expected));
    return std::unexpected(invalid_type_text(v, expected));
  };
  switch (spec.kind) {
    case ArgKind::Text:
    case ArgKind::OptText:
      if (!v.is_string()) return type_error("a string");
      return v.get<std::string>();
    case ArgKind::Bool:
    case ArgKind::OptBool:
      if (!v.is_boolean()) return type_error("a boolean");
      return v.get<bool>();
    case ArgKind::Int:
    case ArgKind::OptInt: {
      // Non-negative integers may arrive as unsigned, so both integer forms are range-checked.
      // 3000000000 fails with "invalid value: integer `3000000000`, expected i32", while -5
      // passes.
      if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
          return std::unexpected(fmt::format("invalid value: integer `{}`, expected i32", n));
        return static_cast<std::int32_t>(n);
      }
      if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
          return std::unexpected(fmt::format("invalid value: integer `{}`, expected i32", n));
        return static_cast<std::int32_t>(n);
      }
      return type_error("i32");
    }
    case ArgKind::OptUsize:
      // Negative integers are rejected. A float such as 1.0 is neither integer form, so it fails
      // as a type error.
      if (v.is_number_unsigned()) return v.get<std::uint64_t>();
      if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= 0) return static_cast<std::uint64_t>(n);
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected usize", n));
      }
      return type_error("usize");
    case ArgKind::Value:
    case ArgKind::OptValue:
      return Json(v);
  }
  // Reached only for a kind outside the enumerators handled above.
  return type_error("a value");
}

bool is_optional(ArgKind k) {
  return k == ArgKind::OptText || k == ArgKind::OptBool || k == ArgKind::OptInt || k == ArgKind::OptUsize ||
         k == ArgKind::OptValue;
}

}  // namespace

std::expected<Args, std::string> extract_args(const Command& cmd, const Json& payload, bool bytes_payload) {
  std::vector<Args::Value> values;
  values.reserve(cmd.args.size());
  for (const auto& spec : cmd.args) {
    auto reject = [&](std::string_view reason) { return std::unexpected(arg_rejection(cmd.name, spec.key, reason)); };
    // The rejection comes on the first declared argument, so a command with no arguments still
    // accepts a bytes payload.
    if (bytes_payload)
      return reject(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                cmd.name, spec.key));
    const Json* v = nullptr;
    // A payload that is not an object counts as having none of the keys.
    if (payload.is_object()) {
      auto it = payload.find(spec.key);
      if (it != payload.end()) v = &*it;
    }
    if (is_optional(spec.kind)) {
      // An absent or null optional key is stored as monostate. A null required key is not skipped;
      // it fails conversion as a type error.
      if (!v || v->is_null()) {
        values.emplace_back(std::monostate{});
        continue;
      }
    } else if (!v) {
      return reject(fmt::format("command {} missing required key {}", cmd.name, spec.key));
    }
    auto converted = convert(spec, *v);
    if (!converted) return reject(converted.error());
    values.push_back(std::move(*converted));
  }
  return Args(cmd.name, cmd.args, std::move(values));
}

namespace {

// Answers at most once, even if a body path tried twice.
struct OnceResponder {
  std::function<void(Reply)> respond;
  std::atomic_bool done{false};
  void operator()(Reply r) {
    // exchange sets the flag and returns its old value in one atomic step, so of two calls, even
    // on different threads, only the first reaches respond. A missing respond drops the reply.
    if (done.exchange(true)) return;
    if (respond) respond(std::move(r));
  }
};

void run_entry(AppContext& ctx, const Command& cmd, const Invoke& invoke, OnceResponder& respond) {
  auto args = extract_args(cmd, invoke.payload, invoke.bytes_payload);
  if (!args) {
    respond(Reply::reject(args.error()));
    return;
  }
  try {
    // An exception from the body becomes a rejection carrying its message; anything not derived
    // from std::exception becomes "command failed".
    respond(cmd.body(ctx, *args));
  } catch (const std::exception& e) {
    respond(Reply::reject(error_to_json_message(AppError::message(e.what()))));
  } catch (...) {
    respond(Reply::reject(error_to_json_message(AppError::message("command failed"))));
  }
}

}  // namespace

bool dispatch_command(AppContext& ctx, const CommandTable& table, Invoke&& invoke) {
  const Command* cmd = table.find(invoke.name);
  if (!cmd) return false;
  // Shared so that the spawned task keeps the responder alive after dispatch_command returns.
  auto responder = std::make_shared<OnceResponder>();
  responder->respond = std::move(invoke.respond);
  if (cmd->mode == Mode::Async) {
    // The context and the command are reached through a reference and a pointer. The runtime is
    // the context's last member and is destroyed first, so its tasks are joined while the rest of
    // the context still lives.
    ctx.runtime.spawn([&ctx, cmd, inv = std::move(invoke), responder]() mutable { run_entry(ctx, *cmd, inv, *responder); });
    return true;
  }
  // A synchronous command runs on the calling thread and holds the queue until it answers; for a
  // submitted call, that thread is the Dispatcher's loop.
  run_entry(ctx, *cmd, invoke, *responder);
  return true;
}

struct Dispatcher::Impl {
  AppContext& ctx;
  const CommandTable& table;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Invoke> queue;
  bool stopping = false;
  std::thread thread;

  Impl(AppContext& c, const CommandTable& t) : ctx(c), table(t) {
    thread = std::thread([this] { loop(); });
  }

  void loop() {
    for (;;) {
      Invoke inv;
      {
        std::unique_lock l(mutex);
        cv.wait(l, [this] { return stopping || !queue.empty(); });
        // After stopping is set, queued invocations are still taken; the loop returns only once
        // the queue is empty.
        if (queue.empty()) return;
        inv = std::move(queue.front());
        queue.pop_front();
      }
      // respond and name are copied before the invocation is moved, because the not-found reply
      // needs them afterwards.
      auto respond = inv.respond;
      const std::string name = inv.name;
      if (!dispatch_command(ctx, table, std::move(inv)) && respond)
        respond(Reply::reject(fmt::format("Command {} not found", name)));
    }
  }
};

Dispatcher::Dispatcher(AppContext& ctx, const CommandTable& table) : impl_(std::make_unique<Impl>(ctx, table)) {}

// stopping is set under the lock so the loop cannot miss it between its check and its wait. The
// join then waits until every queued invocation has been taken.
Dispatcher::~Dispatcher() {
  {
    std::lock_guard l(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void Dispatcher::submit(Invoke invoke) {
  {
    std::lock_guard l(impl_->mutex);
    impl_->queue.push_back(std::move(invoke));
  }
  impl_->cv.notify_one();
}

}  // namespace zorv
