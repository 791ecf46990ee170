#pragma once
// The records the device commands reply and emit, serialised with their field names in this order.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/json_write.h"

namespace zorv::devices {

// One device line of `adb devices -l`.
struct AdbDevice {
  std::string serial;
  std::string state;                 // adb's word: "device" when online, "offline", "unauthorized", …
  std::optional<std::string> model;  // the "model:" column; the key is left out when there is none
  bool operator==(const AdbDevice&) const = default;
};

struct AvdInfo {
  std::string name;
  bool running = false;  // a running emulator reports exactly this name
  bool operator==(const AvdInfo&) const = default;
};

// One emulator system image of the SDK manager's listing.
struct SystemImage {
  std::string package;         // system-images;android-34;google_apis;x86_64
  std::int32_t api_level = 0;  // 0 when the second segment is not android-<number>
  std::string tag;
  std::string abi;
  bool installed = false;
  std::string display;  // "API 34 · google_apis · x86_64"
  bool operator==(const SystemImage&) const = default;
};

// The payload of `device_setup_progress`.
struct SetupProgress {
  std::string phase;        // "log" or "done"
  std::string line;         // empty in "done"
  std::optional<bool> ok;   // null in "log"
};

struct Screenshot {
  std::string b64;   // the image file in standard base64 with padding
  std::uint32_t w = 0;  // the device's picture before any downscale; 0 when it does not decode
  std::uint32_t h = 0;
  std::string mime;  // "image/jpeg", or "image/png" for the device's bytes unchanged
};

struct IosSimulator {
  std::string udid, name, runtime, state;
};
struct IosRuntime {
  std::string identifier, name, version;
  bool available = false;
};
struct IosDeviceType {
  std::string identifier, name;
};

void to_json(Json& j, const AdbDevice& d);
void to_json(Json& j, const AvdInfo& a);
void write_json(JsonWriter& w, const std::vector<AvdInfo>& avds);  // the same text as Json(avds).dump()
void to_json(Json& j, const SystemImage& i);
void to_json(Json& j, const SetupProgress& p);
void to_json(Json& j, const Screenshot& s);
void to_json(Json& j, const IosSimulator& s);
void to_json(Json& j, const IosRuntime& r);
void to_json(Json& j, const IosDeviceType& t);

}  // namespace zorv::devices
