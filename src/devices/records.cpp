/*
 * Turns each device record into a JSON object whose keys are named after its fields. A list of
 * AvdInfo can also be streamed straight through a JsonWriter, with no Json value built first.
 */
#include "devices/records.h"

namespace zorv::devices {

void to_json(Json& j, const AdbDevice& d) {
  j = Json::object();
  j["serial"] = d.serial;
  j["state"] = d.state;
  // The key exists only when adb gave a model, so a missing model is left out rather than written
  // as null.
  if (d.model) j["model"] = *d.model;
}

void to_json(Json& j, const AvdInfo& a) { j = Json{{"name", a.name}, {"running", a.running}}; }

void write_json(JsonWriter& w, const std::vector<AvdInfo>& avds) {
  w.begin_array();
  for (const auto& a : avds) w.begin_object().field("name", a.name).field("running", a.running).end_object();
  w.end_array();
}

void to_json(Json& j, const SystemImage& i) {
  j = Json{{"package", i.package}, {"api_level", i.api_level}, {"tag", i.tag},
           {"abi", i.abi},         {"installed", i.installed},  {"display", i.display}};
}

void to_json(Json& j, const SetupProgress& p) {
  // An unset ok becomes an explicit JSON null, so the "ok" key is present in every event.
  j = Json{{"phase", p.phase}, {"line", p.line}, {"ok", p.ok ? Json(*p.ok) : Json(nullptr)}};
}

void to_json(Json& j, const Screenshot& s) { j = Json{{"b64", s.b64}, {"w", s.w}, {"h", s.h}, {"mime", s.mime}}; }

void to_json(Json& j, const IosSimulator& s) {
  j = Json{{"udid", s.udid}, {"name", s.name}, {"runtime", s.runtime}, {"state", s.state}};
}

void to_json(Json& j, const IosRuntime& r) {
  j = Json{{"identifier", r.identifier}, {"name", r.name}, {"version", r.version}, {"available", r.available}};
}

void to_json(Json& j, const IosDeviceType& t) { j = Json{{"identifier", t.identifier}, {"name", t.name}}; }

}  // namespace zorv::devices
