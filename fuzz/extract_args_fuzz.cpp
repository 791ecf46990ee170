// Argument extraction, any payload: a command's declared arguments come out exactly as the payload
// holds them, or the first one that does not fit is refused with the text its rule gives; a number in
// a refusal reads back as the payload's number.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <limits>

#include "app/dispatch.h"
#include "base/utf8.h"
#include "fuzz_check.h"

using namespace zorv;
using zorv::fuzz::check;

namespace {

// The kinds a fuzzed command may declare. The entry point draws an index into this array for each
// declared key, so any kind can sit under any key.
constexpr ArgKind kKinds[] = {ArgKind::Text,   ArgKind::OptText, ArgKind::Bool,  ArgKind::OptBool, ArgKind::Int,
                              ArgKind::OptInt, ArgKind::OptUsize, ArgKind::Value, ArgKind::OptValue};
// Each key is declared at most once. One bool is consumed per key, in this order, so the input's
// first bytes decide which keys the command has.
constexpr const char* kKeys[] = {"projectPath", "id", "stageAll", "x", "count", "request"};

// The five Opt kinds are the ones that accept an absent key or a JSON null.
bool optional(ArgKind k) {
  return k == ArgKind::OptText || k == ArgKind::OptBool || k == ArgKind::OptInt || k == ArgKind::OptUsize ||
         k == ArgKind::OptValue;
}

// An unsigned number is checked only against the upper bound, since it cannot be negative; a
// signed one is checked against both bounds. For example, unsigned 2147483648 gives false and
// -2147483648 gives true. Floats and non-numbers reach the final false.
bool fits_i32(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max();
  if (v.is_number_integer())
    return v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
           v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
  return false;
}

// Value and OptValue fall to the default and accept any JSON. OptUsize has no upper bound here: -1
// fails, while 0 and any larger integer fit.
bool fits(ArgKind k, const Json& v) {
  switch (k) {
    case ArgKind::Text:
    case ArgKind::OptText: return v.is_string();
    case ArgKind::Bool:
    case ArgKind::OptBool: return v.is_boolean();
    case ArgKind::Int:
    case ArgKind::OptInt: return fits_i32(v);
    case ArgKind::OptUsize: return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
    default: return true;
  }
}

// A payload that is not an object yields null for every key, so each required key counts as
// missing.
const Json* member(const Json& payload, const std::string& key) {
  if (!payload.is_object()) return nullptr;
  const auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

// The argument as its accessor reads it equals the payload's value; an optional one absent or null
// has no value.
template <class T>
void check_same(const std::optional<T>& read, const Json* v, ArgKind kind, const std::string& key) {
  // Reached only once every spec has fitted, so a required argument's v is non-null. An optional
  // one that is absent or null must read as empty; any other value must equal the payload's value
  // converted to T.
  if (optional(kind) && (!v || v->is_null())) return check(!read, "an absent optional argument has no value", key);
  check(read && *read == v->get<T>(), "an argument reads as the payload holds it", key);
}

// The accessors of required kinds return plain values, so they are wrapped in std::optional to
// share check_same with the Opt accessors.
void check_read(const Args& args, const ArgSpec& spec, const Json* v) {
  const std::string& k = spec.key;
  switch (spec.kind) {
    case ArgKind::Text: return check_same(std::optional(args.text(k)), v, spec.kind, k);
    case ArgKind::OptText: return check_same(args.opt_text(k), v, spec.kind, k);
    case ArgKind::Bool: return check_same(std::optional(args.flag(k)), v, spec.kind, k);
    case ArgKind::OptBool: return check_same(args.opt_flag(k), v, spec.kind, k);
    case ArgKind::Int: return check_same(std::optional(args.int32(k)), v, spec.kind, k);
    case ArgKind::OptInt: return check_same(args.opt_int32(k), v, spec.kind, k);
    case ArgKind::OptUsize: return check_same(args.opt_usize(k), v, spec.kind, k);
    case ArgKind::Value: return check_same(std::optional(args.value(k)), v, spec.kind, k);
    case ArgKind::OptValue: return check_same(args.opt_value(k), v, spec.kind, k);
  }
}

// A number quoted in "floating point `…`" reads back as the payload's double.
void check_float_text(const std::string& reason, const Json& v) {
  const std::string mark = "floating point `";
  const std::size_t at = reason.find(mark);
  check(at != std::string::npos, "a float is described as one", reason);
  // Takes the text between the backtick after the mark and the next backtick. For example,
  // "floating point `1.5`" gives "1.5", and strtod must return the payload's 1.5.
  const std::string digits = reason.substr(at + mark.size(), reason.find('`', at + mark.size()) - at - mark.size());
  check(digits.find_first_of("eE") == std::string::npos, "a float is written without an exponent", reason);
  check(std::strtod(digits.c_str(), nullptr) == v.get<double>(), "a float's text reads back as the float", reason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Command cmd{"fuzz_command", Mode::Sync, {}, nullptr};
  // Each key at most once, as commands declare them.
  for (const char* key : kKeys)
    if (in.ConsumeBool())
      cmd.args.push_back({key, kKinds[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKinds) - 1)]});
  // One input in sixteen claims a bytes payload, which makes the first declared argument fail.
  const bool bytes_payload = in.ConsumeIntegralInRange(0, 15) == 0;
  const std::string text = in.ConsumeRemainingBytesAsString();
  // Parses without exceptions. Text that is not JSON becomes a JSON string of its lossy UTF-8
  // decoding, a non-object payload.
  Json payload = Json::parse(text, nullptr, false);
  if (payload.is_discarded()) payload = Json(decode_utf8_lossy(text));

  // Extraction runs once, before the expected outcome is worked out, and the result is compared
  // against it.
  const auto got = extract_args(cmd, payload, bytes_payload);
  // The first argument that does not fit decides.
  for (const ArgSpec& spec : cmd.args) {
    const Json* v = member(payload, spec.key);
    const std::string prefix = "invalid args `" + spec.key + "` for command `fuzz_command`: ";
    std::string reason;
    // A bytes payload outranks a missing key, which outranks a wrong type.
    if (bytes_payload) {
      reason = "command fuzz_command expected a value for key " + spec.key + " but the IPC call used a bytes payload";
    } else if (!v && !optional(spec.kind)) {
      reason = "command fuzz_command missing required key " + spec.key;
    } else if (v && !(optional(spec.kind) && v->is_null()) && !fits(spec.kind, *v)) {
      // A wrong integer is a value error, and anything else is a type error. For example, OptUsize
      // with -1 expects "invalid value: " and the text "integer `-1`".
      const bool range =
          (spec.kind == ArgKind::Int || spec.kind == ArgKind::OptInt || spec.kind == ArgKind::OptUsize) &&
          v->is_number_integer();
      const std::string error = got ? std::string() : got.error();
      check(!got && error.starts_with(prefix + (range ? "invalid value: " : "invalid type: ")),
            "an argument that does not fit is refused by its rule", "payload: " + payload.dump() + "\ngot: " + error);
      check(is_valid_utf8(error), "a refusal is UTF-8", fuzz::shown(error));
      if (v->is_number_float()) check_float_text(error, *v);
      if (range) check(error.find("integer `" + v->dump() + "`") != std::string::npos, "integers are quoted", error);
      return 0;
    }
    // A missing key or a bytes payload must give exactly the prefix plus the reason.
    if (!reason.empty()) {
      check(!got && got.error() == prefix + reason, "a missing argument or a byte payload is refused by its rule",
            "payload: " + payload.dump() + "\ngot: " + (got ? std::string("args") : got.error()));
      return 0;
    }
  }
  // Reached only when every spec fits, so extraction must succeed and each accessor must return
  // the payload's value.
  check(got.has_value(), "arguments that fit are extracted",
        "payload: " + payload.dump() + "\ngot: " + (got ? "" : got.error()));
  for (const ArgSpec& spec : cmd.args) check_read(*got, spec, member(payload, spec.key));
  return 0;
}
