// A program left open all day: what its commands leave behind in its own process after many of them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <sstream>

#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

// The program started with this home folder: its environment names it.
std::optional<int> program_with_home(const std::filesystem::path& home) {
  const std::string nul(1, '\0');
  const std::string want = nul + "HOME=" + home.string() + nul;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path() / "exe", ec).filename() != std::filesystem::path(ZORV_UI_TEST_BIN).filename()) continue;
    const std::string env = read_file(e.path() / "environ");
    if ((nul + env).find(want) != std::string::npos) return std::stoi(name);
  }
  return std::nullopt;
}

// The process's anonymous resident memory (its heap, not files it maps), in kB.
long anonymous_kb(int pid) {
  std::istringstream in(read_file(fmt::format("/proc/{}/status", pid)));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  return -1;
}

// A reply is dropped once the page has it: a hundred chats of half a megabyte read back leave the
// program's heap about where it was (kept, they would add some fifty megabytes).
TEST(LongUseJourneys, RepliesTheProgramSentThePageAreNotKept) {
  Journey j("long-use-replies");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto project = j.make_project("demo_app");
  j.invoke("import_project", {{"path", project.string()}});
  Json blocks = Json::array();
  for (int i = 0; i < 1500; ++i)
    blocks.push_back({{"key", fmt::format("t|text|{}", i)}, {"kind", "text"}, {"taskId", "t"}, {"id", i},
                      {"content", fmt::format("Answer {}: {}", i, std::string(300, 'x'))}, {"partial", false}});
  const std::string text = Json{{"v", 1}, {"blocks", blocks}}.dump();
  ASSERT_GT(text.size(), 500'000u);
  ASSERT_LT(text.size(), 1'000'000u);  // larger ones go by another way
  j.invoke("chat_save", {{"id", "big"}, {"projectPath", project.string()}, {"title", "Big"}, {"blocks", text}});
  j.start();
  auto& ui = j.ui();
  const auto pid = program_with_home(j.home());
  ASSERT_TRUE(pid) << "the program's process was not found";

  const std::string read_back = R"js(
    const done = arguments[arguments.length - 1];
    (async () => {
      let bytes = 0;
      for (let i = 0; i < arguments[0]; i++) bytes += (await window.__ZORV__.invoke('chat_get', { id: 'big' })).blocks.length;
      return bytes;
    })().then(done, (e) => done(String(e)));
  )js";
  auto warm = ui.async_script(read_back, Json::array({10}));
  ASSERT_TRUE(warm && warm->is_number()) << (warm ? warm->dump() : why(warm));
  const long before = anonymous_kb(*pid);
  auto read = ui.async_script(read_back, Json::array({100}));
  ASSERT_TRUE(read && read->is_number()) << (read ? read->dump() : why(read));
  EXPECT_EQ(read->get<std::size_t>(), 100 * text.size());
  const long after = anonymous_kb(*pid);
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 12'000) << "kB more after 100 replies of " << text.size() / 1024 << " kB";
}

// The same for events: fifty megabytes of small events handed over in batches leave the heap where it was.
TEST(LongUseJourneys, EventsTheProgramSentThePageAreNotKept) {
  Journey j("long-use-events");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  j.start();
  auto& ui = j.ui();
  const auto pid = program_with_home(j.home());
  ASSERT_TRUE(pid) << "the program's process was not found";
  // rounds of 100 events of 5 kB each, every round waited for in the page.
  const std::string flood = R"js(
    const done = arguments[arguments.length - 1];
    const line = 'x'.repeat(5000);
    const payloads = Array.from({ length: 100 }, (_, i) => ({ project_path: '/p', line: line + i, phase: 'log' }));
    (async () => {
      let got = 0;
      for (let r = 0; r < arguments[0]; r++) {
        await new Promise((resolve) => {
          let n = 0;
          const stop = window.__ZORV__.listen('e2e-long-use', () => { got++; if (++n === payloads.length) { stop(); resolve(); } });
          window.__ZORV__.invoke('plugin:e2e|emit', { event: 'e2e-long-use', payloads });
        });
      }
      return got;
    })().then(done, (e) => done(String(e)));
  )js";
  auto warm = ui.async_script(flood, Json::array({10}));
  ASSERT_TRUE(warm && warm->is_number()) << (warm ? warm->dump() : why(warm));
  const long before = anonymous_kb(*pid);
  auto sent = ui.async_script(flood, Json::array({100}));
  ASSERT_TRUE(sent && sent->is_number()) << (sent ? sent->dump() : why(sent));
  EXPECT_EQ(sent->get<int>(), 100 * 100);
  const long after = anonymous_kb(*pid);
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 12'000) << "kB more after 10,000 events of 5 kB";
}

}  // namespace
}  // namespace zorv::testing
