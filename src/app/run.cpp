#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/commands.h"
#include "app/context.h"
#include "platform/dotenv.h"

namespace zorv {

int run() {
  std::error_code ec;
  platform::load_dotenv(std::filesystem::current_path(ec));
  platform::NullEventSink sink;
  auto ctx = setup_app(SetupOptions{deployment_from_env(), std::nullopt, &sink});
  if (!ctx) {
    std::cerr << ctx.error() << std::endl;
    return 101;
  }
  // The window is not built yet: the program sets itself up and says so.
  std::cout << "Zorv " << ZORV_VERSION << ": database ready at " << ((*ctx)->data_dir / "zorv.db").string()
            << ".\nThe window is not built yet; this build runs headless. Call commands with zorv-invoke." << std::endl;
  return 0;
}

}  // namespace zorv
