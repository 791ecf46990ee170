/*
 * Finds the fake tool scripts in the source tree, links them into a sandbox's PATH folder, and
 * parses the log the fakes write into FakeCall records in order.
 */
#include "support/fakebin.h"

#include <fstream>
#include <iterator>
#include "test_paths.h"

namespace zorv::testing {

namespace fs = std::filesystem;

fs::path fakebin_dir() { return fs::path(ZORV_SOURCE_DIR) / "tests" / "support" / "fakebin"; }

void link_fake(const ToolSandbox& sandbox, std::string_view name) {
  // create_symlink throws when the name is already linked, so link each fake only once per
  // sandbox.
  fs::create_symlink(fakebin_dir() / name, sandbox.bin() / name);
}

std::vector<FakeCall> read_fake_log(const fs::path& log) {
  std::vector<FakeCall> calls;
  std::ifstream in(log, std::ios::binary);
  if (!in) return calls;
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < all.size()) {
    // Byte 0x1e ends a record and 0x1f splits its fields, so "adb" 0x1f "devices" 0x1e gives tool
    // adb with args {devices}. A final 0x1e leaves start at the end, so no empty record follows
    // it.
    auto end = all.find('\x1e', start);
    if (end == std::string::npos) end = all.size();
    std::string_view record(all.data() + start, end - start);
    FakeCall call;
    bool first = true;
    for (;;) {
      const auto sep = record.find('\x1f');
      std::string field(record.substr(0, sep));
      if (first)
        call.tool = std::move(field);
      else
        call.args.push_back(std::move(field));
      first = false;
      if (sep == std::string_view::npos) break;
      record.remove_prefix(sep + 1);
    }
    calls.push_back(std::move(call));
    start = end + 1;
  }
  return calls;
}

}  // namespace zorv::testing
