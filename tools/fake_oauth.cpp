// fake-oauth: the tests' stand-in for Google's authorization and token endpoints as a program, so the
// real binary's sign-in can be driven end to end. A development tool, not part of the app.
//
//   fake-oauth [--port N]
//
// Prints "listening on http://127.0.0.1:N", then one line per request, until SIGINT or SIGTERM.
// Point ZORV_GOOGLE_AUTH_URL and ZORV_GOOGLE_TOKEN_URL at that address.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "support/fake_google.h"

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else {
      std::cerr << "usage: fake-oauth [--port N]\n";
      return 2;
    }
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    zorv::testing::FakeGoogle fake(port);
    std::cout << "listening on " << fake.base_url() << std::endl;
    int sig = 0;
    sigwait(&set, &sig);
    for (const auto& r : fake.requests()) std::cout << r.method << " " << r.target << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "fake-oauth: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
