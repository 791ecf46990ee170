#pragma once
// The waits of a run. Every wait also watches the run's cancel flag, at least every `cancel_poll`.
#include <chrono>

namespace zorv::test_agent {

struct TestAgentOptions {
  std::chrono::milliseconds device_wait{std::chrono::seconds(150)};  // for a device to come online
  std::chrono::milliseconds device_poll{std::chrono::seconds(3)};    // between two device queries
  std::chrono::milliseconds launch_wait{std::chrono::seconds(75)};   // for `flutter run` to end
  std::chrono::milliseconds test_timeout{std::chrono::minutes(30)};  // for `flutter test`
  std::chrono::milliseconds repair_pause{400};                       // before each worker round
  std::chrono::milliseconds cancel_poll{100};
};

}  // namespace zorv::test_agent
