// fake-provider: the tests' loopback model provider as a program, so the real binary can be driven
// end to end from the command line. A development tool, not part of the app.
//
//   fake-provider [--port N] --script FILE
//
// FILE is a JSON list of replies served in order (forms: tests/support/fake_provider.h). Prints
// "listening on http://127.0.0.1:N", then one JSON line per request received (method, path,
// headers, body), and runs until SIGINT or SIGTERM.
#include <signal.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "support/fake_provider.h"

using namespace zorv;

namespace {

int usage() {
  std::cerr << "usage: fake-provider [--port N] --script FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string script_path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      try {
        port = std::stoi(argv[++i]);
      } catch (...) {
        return usage();
      }
    } else if (a == "--script" && i + 1 < argc) {
      script_path = argv[++i];
    } else {
      return usage();
    }
  }
  if (script_path.empty()) return usage();
  std::ifstream in(script_path, std::ios::binary);
  if (!in) {
    std::cerr << "fake-provider: cannot read " << script_path << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const Json doc = Json::parse(text.str(), nullptr, false);
  auto script = testing::fake_script_from_json(doc);
  if (doc.is_discarded() || !script) {
    std::cerr << "fake-provider: " << (doc.is_discarded() ? "script is not JSON" : script.error().text) << "\n";
    return 1;
  }

  // Block the stop signals before any thread starts, then wait for one.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    testing::FakeProvider fake(port);
    fake.push(std::move(*script));
    std::mutex out;
    fake.on_request([&](const testing::RecordedRequest& r) {
      Json line = Json::object();
      line["method"] = r.method;
      line["path"] = r.path;
      Json headers = Json::object();
      for (const auto& [k, v] : r.headers) headers[k] = v;
      line["headers"] = std::move(headers);
      line["body"] = r.body;
      std::lock_guard l(out);
      std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
    });
    {
      std::lock_guard l(out);
      std::cout << "listening on " << fake.base_url() << std::endl;
    }
    int sig = 0;
    sigwait(&stop_signals, &sig);
  } catch (const std::exception& e) {
    std::cerr << "fake-provider: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
