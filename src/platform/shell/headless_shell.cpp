// The stand-in for builds without the window (the sanitizer build): it runs the setup hook, says that
// there is no window, and exits.
#include <iostream>

#include "platform/shell.h"

namespace zorv::platform {

namespace {

class HeadlessShell final : public Shell {
 public:
  explicit HeadlessShell(ShellContext c) : context_(std::move(c)) {}
  int run() override {
    std::cout << context_.identity.product_name << " " << context_.identity.version
              << ": this build has no window (built without the GTK shell). Call commands with zorv-invoke."
              << std::endl;
    return 0;
  }

 private:
  ShellContext context_;
};

}  // namespace

std::expected<std::unique_ptr<Shell>, ShellBuildError> build_shell(ShellBuilder builder, ShellContext context) {
  static NullEventSink events;  // the context keeps a reference for its whole life
  if (builder.setup) {
    auto ok = builder.setup(events);
    if (!ok) return std::unexpected(ShellBuildError{ShellBuildError::Where::Setup, app_error_display(ok.error())});
  }
  return std::make_unique<HeadlessShell>(std::move(context));
}

void show_startup_failure(const std::string&, const std::string&) {}

}  // namespace zorv::platform
