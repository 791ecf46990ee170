// Figures of the files, git and vault panels in the real program under Xvfb, each beside a
// reference measured in the same run. Nothing here asserts a speed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/process.h"
#include "ui/figures.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;


// Clicks the element and answers the time from the click to the first frame after it.
constexpr const char* kClickToFrame = R"js(
const done = arguments[arguments.length - 1];
const el = arguments[0];
requestAnimationFrame(() => {
  const t0 = performance.now();
  el.click();
  requestAnimationFrame(() => done(performance.now() - t0));
});
)js";

// The time from setting a text into a plain textarea to the first frame after it.
constexpr const char* kTextareaReference = R"js(
const done = arguments[arguments.length - 1];
const text = arguments[0];
const box = document.createElement('textarea');
box.style.cssText = 'position:fixed;inset:80px;z-index:50';
document.body.append(box);
requestAnimationFrame(() => {
  const t0 = performance.now();
  box.value = text;
  box.focus();
  box.setSelectionRange(0, 0);
  requestAnimationFrame(() => { const t = performance.now() - t0; box.remove(); done(t); });
});
)js";

double between(WebDriverSession& ui, const std::string& from, const std::string& to) {
  return ui.script(fmt::format("return performance.getEntriesByName('{}').at(-1).startTime - "
                               "performance.getEntriesByName('{}').at(-1).startTime;",
                               to, from))
      ->get<double>();
}

void run(const std::filesystem::path& dir, std::vector<std::string> argv) {
  platform::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.cwd = dir;
  auto out = platform::run_process(spec);
  ASSERT_TRUE(out && out->success()) << (out ? out->stderr_text : why(out));
}

TEST(FilesFigures, TreeEditorGitListAndPromptScan) {
  Journey j("files-figures");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("big_app");
  // 20,000 entries on disk: the tree command lists the first 12,000 (its budget), 4,000 of them in one folder.
  for (int d = 0; d < 4; ++d)
    for (int f = 0; f < 5000; ++f) write_file(project / fmt::format("folder{}", d) / fmt::format("file{:05}.dart", f), "x\n");
  std::string big;
  while (big.size() < (1u << 20)) big += fmt::format("final value{} = compute({}, 'a string literal');\n", big.size(), big.size());
  write_file(project / "lib" / "big.dart", big);
  run(project, {"git", "init", "-q"});
  j.configure_provider();
  const Json imported = j.invoke("import_project", {{"path", project.string()}});
  const std::string id = imported["id"];
  j.provider().push(openai_stream({"<attempt_completion>\n<result>ok</result>\n</attempt_completion>"}));

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open big_app")));
  ASSERT_TRUE(ui.wait_for_named("textbox", "Message the agent"));

  // The tree: opening a folder of 4,000 entries, and a frame with no work as the reference.
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Files")));
  auto folder = ui.wait_for_named("treeitem", "folder1", 60s);
  ASSERT_TRUE(folder) << why(folder);
  auto expand = ui.async_script(kClickToFrame, Json::array({WebDriverSession::ref(*folder)}));
  ASSERT_TRUE(expand) << why(expand);
  ASSERT_TRUE(ui.wait_until("document.querySelector('[role=treeitem][aria-expanded=true]') !== null"));
  auto idle = ui.async_script(
      "const done = arguments[0]; requestAnimationFrame(() => { const t0 = performance.now(); "
      "requestAnimationFrame(() => done(performance.now() - t0)); });");
  const int entries = ui.script("return document.querySelectorAll('[role=treeitem]').length;")->get<int>();
  report("tree of 12,000 entries (20,000 on disk): a 4,000-entry folder opened",
         fmt::format("{} from the click to the next frame ({} rows drawn); an idle frame {}", ms(expand->get<double>()),
                     entries, ms(idle->get<double>())));
  j.screenshot("tree");

  // A 1 MB file: from fs_read's reply to the editor being drawn, beside the same text in a textarea.
  ASSERT_TRUE(ui.script("location.hash = '#/project/" + id + "/files/lib/big.dart';"));
  auto editable = ui.wait_until("performance.getEntriesByName('zorv:file-editable').length > 0", 60s);
  ASSERT_TRUE(editable) << why(editable);
  ASSERT_TRUE(ui.wait_until("document.querySelector('.files .cm-content')?.innerText.includes('final value0 = ')"));
  const double editor_ms = between(ui, "zorv:file-read", "zorv:file-editable");
  auto plain = ui.async_script(kTextareaReference, Json::array({big}));
  ASSERT_TRUE(plain) << why(plain);
  report("1 MB file", fmt::format("editable {} after fs_read replied; the same text in a plain textarea {}",
                                  ms(editor_ms), ms(plain->get<double>())));
  j.screenshot("big-file");

  // 50,000 git changes: listed after the status reply, then scrolled.
  for (int f = 0; f < 50000; ++f) write_file(project / fmt::format("change{:05}.txt", f), "c\n");
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Git")));
  auto listed = ui.wait_until("performance.getEntriesByName('zorv:git-listed').length > 0", 120s);
  ASSERT_TRUE(listed) << why(listed);
  ASSERT_TRUE(ui.wait_until("document.querySelector('#git-changes .change') !== null"));
  const double list_ms = between(ui, "zorv:git-status", "zorv:git-listed");
  auto scroll = ui.async_script(std::string(kFrameStats) + kScroll, Json::array({"#git-changes .changes-list"}));
  ASSERT_TRUE(scroll && !scroll->contains("error")) << why(scroll);
  ASSERT_TRUE(ui.script(R"js(
    const box = document.createElement('div');
    box.id = 'plain-rows';
    box.style.cssText = 'position:fixed;inset:80px 40px 40px 40px;overflow:auto;background:#000;z-index:50';
    for (let i = 0; i < 5000; i++) { const r = document.createElement('div'); r.textContent = 'Row ' + i; box.append(r); }
    document.body.append(box);
  )js"));
  auto plain_scroll = ui.async_script(std::string(kFrameStats) + kScroll, Json::array({"#plain-rows"}));
  ASSERT_TRUE(plain_scroll) << why(plain_scroll);
  ASSERT_TRUE(ui.script("document.getElementById('plain-rows').remove();"));
  report("50,000 git changes", fmt::format("listed {} after git_status replied; scrolled {}; 5,000 plain rows: {}",
                                           ms(list_ms), stats(*scroll), stats(*plain_scroll)));
  j.screenshot("git-changes");

  // The scan and vault step of a 10 KB prompt holding a key, the vault unlocked; the reference is
  // one scan_secrets call of the same text from the page.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Vault")));
  auto pass = ui.wait_for("#vault-pass");
  ASSERT_TRUE(pass) << why(pass);
  auto fields = ui.find_all(".open-form input[type=password]");
  ASSERT_TRUE(fields && fields->size() == 2u);
  ASSERT_TRUE(ui.type(fields->at(0), "figure-pass"));
  ASSERT_TRUE(ui.type(fields->at(1), "figure-pass"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Set up vault")));
  ASSERT_TRUE(ui.wait_for_named("button", "Lock", 30s));
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Chat")));
  // The chat docked beside the last panel goes with it; its composer must not be the one found.
  ASSERT_TRUE(ui.wait_until("!document.getElementById('dock')"));
  auto prompt = ui.wait_for_named("textbox", "Message the agent");
  ASSERT_TRUE(prompt);
  std::string text = "Deploy with sk-proj-Ab3dEf6hIj9kLm2nOp5qRs8t and then ";
  while (text.size() < 10240) text += "check every screen of the order flow again; ";
  ASSERT_TRUE(ui.script("const el = document.getElementById('prompt'); el.value = arguments[0]; "
                        "el.dispatchEvent(new Event('input', { bubbles: true }));",
                        Json::array({text})));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  auto scanned = ui.wait_until("performance.getEntriesByName('zorv:scan-end').length > 0", 30s);
  ASSERT_TRUE(scanned) << why(scanned);
  const double scan_ms = between(ui, "zorv:scan-start", "zorv:scan-end");
  auto one_scan = ui.async_script(
      "const done = arguments[1]; const t0 = performance.now(); "
      "window.__ZORV__.invoke('scan_secrets', { text: arguments[0] }).then(() => done(performance.now() - t0));",
      Json::array({text}));
  ASSERT_TRUE(one_scan) << why(one_scan);
  report("scan and vault step, 10 KB prompt with a key", fmt::format("{} before worker_start; one scan_secrets call {}",
                                                                     ms(scan_ms), ms(one_scan->get<double>())));
}

}  // namespace
}  // namespace zorv::testing
