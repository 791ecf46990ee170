// zorv-pack-ui: packs the built UI folder into C++ source at build time (each file zlib-compressed,
// with its content type). A build tool, not part of the app.
//
//   zorv-pack-ui --out FILE --entry PATH [--test-build] FOLDER[=PREFIX]...
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/ui_files.h"

using namespace zorv;

int main(int argc, char** argv) {
  std::string out, entry = "index.html";
  bool test_build = false;
  std::vector<platform::UiFile> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--entry" && i + 1 < argc) {
      entry = argv[++i];
    } else if (a == "--test-build") {
      test_build = true;
    } else {
      const auto eq = a.find('=');
      const std::string folder = a.substr(0, eq);
      const std::string prefix = eq == std::string::npos ? "" : a.substr(eq + 1);
      auto read = platform::read_ui_folder(folder, prefix);
      if (!read) {
        std::cerr << "zorv-pack-ui: " << app_error_display(read.error()) << "\n";
        return 1;
      }
      files.insert(files.end(), read->begin(), read->end());
    }
  }
  if (out.empty()) {
    std::cerr << "usage: zorv-pack-ui --out FILE --entry PATH [--test-build] FOLDER[=PREFIX]...\n";
    return 2;
  }
  auto source = platform::packed_ui_source(files, entry, test_build);
  if (!source) {
    std::cerr << "zorv-pack-ui: " << app_error_display(source.error()) << "\n";
    return 1;
  }
  const std::string tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << *source;
    if (!f) {
      std::cerr << "zorv-pack-ui: cannot write " << tmp << "\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::cerr << "zorv-pack-ui: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}
