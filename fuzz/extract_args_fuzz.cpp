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

constexpr ArgKind kKinds[] = {ArgKind::Text,  ArgKind::OptText,  ArgKind::Bool,  ArgKind::OptBool,
                              ArgKind::Int,   ArgKind::OptInt,   ArgKind::Value, ArgKind::OptValue};
constexpr const char* kKeys[] = {"projectPath", "id", "stageAll", "x", "count", "request"};

bool optional(ArgKind k) {
  return k == ArgKind::OptText || k == ArgKind::OptBool || k == ArgKind::OptInt || k == ArgKind::OptValue;
}

bool fits_i32(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max();
  if (v.is_number_integer())
    return v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
           v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
  return false;
}

bool fits(ArgKind k, const Json& v) {
  switch (k) {
    case ArgKind::Text:
    case ArgKind::OptText: return v.is_string();
    case ArgKind::Bool:
    case ArgKind::OptBool: return v.is_boolean();
    case ArgKind::Int:
    case ArgKind::OptInt: return fits_i32(v);
    default: return true;
  }
}

// The argument as read by its accessor equals the payload's value (absent or null: no value).
void check_read(const Args& args, const ArgSpec& spec, const Json* v) {
  const bool none = !v || v->is_null();
  const std::string what = "argument " + spec.key;
  switch (spec.kind) {
    case ArgKind::Text: check(args.text(spec.key) == v->get<std::string>(), what); break;
    case ArgKind::OptText: check(none ? !args.opt_text(spec.key) : args.opt_text(spec.key) == v->get<std::string>(), what); break;
    case ArgKind::Bool: check(args.flag(spec.key) == v->get<bool>(), what); break;
    case ArgKind::OptBool: check(none ? !args.opt_flag(spec.key) : args.opt_flag(spec.key) == v->get<bool>(), what); break;
    case ArgKind::Int: check(args.int32(spec.key) == v->get<std::int64_t>(), what); break;
    case ArgKind::OptInt: check(none ? !args.opt_int32(spec.key) : args.opt_int32(spec.key) == v->get<std::int64_t>(), what); break;
    case ArgKind::Value: check(args.value(spec.key) == *v, what); break;
    case ArgKind::OptValue: check(none ? !args.opt_value(spec.key) : args.opt_value(spec.key) == *v, what); break;
  }
}

// A number quoted in "floating point `…`" reads back as the payload's double.
void check_float_text(const std::string& reason, const Json& v) {
  const std::string mark = "floating point `";
  const std::size_t at = reason.find(mark);
  check(at != std::string::npos, "a float is described as one", reason);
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
    if (in.ConsumeBool()) cmd.args.push_back({key, kKinds[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKinds) - 1)]});
  const bool bytes_payload = in.ConsumeIntegralInRange(0, 15) == 0;
  const std::string text = in.ConsumeRemainingBytesAsString();
  Json payload = Json::parse(text, nullptr, false);
  if (payload.is_discarded()) payload = Json(decode_utf8_lossy(text));

  const auto got = extract_args(cmd, payload, bytes_payload);
  // The first argument that does not fit decides.
  for (const ArgSpec& spec : cmd.args) {
    const Json* v = nullptr;
    if (payload.is_object())
      if (auto it = payload.find(spec.key); it != payload.end()) v = &*it;
    const std::string prefix = "invalid args `" + spec.key + "` for command `fuzz_command`: ";
    std::string reason;
    if (bytes_payload) {
      reason = "command fuzz_command expected a value for key " + spec.key + " but the IPC call used a bytes payload";
    } else if (!v && !optional(spec.kind)) {
      reason = "command fuzz_command missing required key " + spec.key;
    } else if (v && !(optional(spec.kind) && v->is_null()) && !fits(spec.kind, *v)) {
      const bool range = (spec.kind == ArgKind::Int || spec.kind == ArgKind::OptInt) && v->is_number_integer();
      const std::string error = got ? std::string() : got.error();
      check(!got && error.starts_with(prefix + (range ? "invalid value: " : "invalid type: ")),
            "an argument that does not fit is refused by its rule", "payload: " + payload.dump() + "\ngot: " + error);
      check(is_valid_utf8(error), "a refusal is UTF-8", fuzz::shown(error));
      if (v->is_number_float()) check_float_text(error, *v);
      if (range) check(error.find("integer `" + v->dump() + "`") != std::string::npos, "an integer is quoted whole", error);
      return 0;
    }
    if (!reason.empty()) {
      check(!got && got.error() == prefix + reason, "a missing argument is refused by its rule",
            "payload: " + payload.dump() + "\ngot: " + (got ? std::string("args") : got.error()));
      return 0;
    }
  }
  check(got.has_value(), "arguments that fit are extracted", "payload: " + payload.dump() + "\ngot: " + (got ? "" : got.error()));
  for (const ArgSpec& spec : cmd.args) {
    const Json* v = nullptr;
    if (payload.is_object())
      if (auto it = payload.find(spec.key); it != payload.end()) v = &*it;
    check_read(*got, spec, v);
  }
  return 0;
}
