// Screen graph build (the file written) on a generated Flutter app of 6,000 Dart files of about
// 10 KB, 1,000 of them screens, dialogs and sheets with a 2 KB build method calling five others,
// beside `grep -rcF '(' --include='*.dart'` on the same tree; and the same on the doubled app
// (12,000 files, 2,000 screens). Everything runs pinned to one core on a warm page cache. The
// returned graph is freed outside the timed build; its freeing is timed on its own. screen_graph_get
// of the 1,000-screen graph, in this process and through zorv-invoke beside `cat` of its file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screengraph/builder.h"
#include "screengraph/model.h"
#include "support/bench_build.h"
#include "support/process_figure.h"
#include "support/temp_dir.h"

// The process environment, handed to posix_spawnp so grep runs with this process's PATH and
// variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using zorv::screengraph::build_screen_graph;

// Lower bound on each generated file's size: helpers keeps appending helper methods while the text
// is shorter, so a file ends a little over 10,240 bytes.
constexpr std::size_t kFileBytes = 10 * 1024;
// Every sixth file index is a screen, and the screen count is files / 6. So 6,000 files give 1,000
// screens and 12,000 give 2,000.
constexpr int kFilesPerScreen = 6;

// The suffix cycles with s % 6, and index 0 and 5 are both "Screen". So s = 7 gives "Feature7Page"
// and s = 11 gives "Feature11Screen"; the number keeps every name distinct.
std::string screen_name(int s) {
  static const char* kinds[] = {"Screen", "Page", "View", "Dialog", "Sheet", "Screen"};
  return "Feature" + std::to_string(s) + kinds[s % 6];
}

// A build method of about 2 KB, as a form-and-list screen writes it, calling five other screens.
std::string build_method(int s, int screens) {
  // The k-th target is (s + 1 + 7k) modulo the screen count, which wraps so it always names a
  // generated screen. For s = 999 of 1,000 the targets are screens 0, 7, 14, 21 and 28; with more
  // than 29 screens the five are distinct and never s itself.
  const auto other = [&](int k) { return screen_name((s + 1 + k * 7) % screens); };
  const std::string n = std::to_string(s);
  // The five targets are spliced in as constructor calls inside Navigator.push, showDialog and
  // showModalBottomSheet builders. The rest of the text is widget filler that brings the method to
  // about 2 KB.
  return R"(
  @override
  Widget build(BuildContext context) {
    return Scaffold(
      appBar: AppBar(title: Text('Feature )" + n + R"('), actions: [
        IconButton(icon: Icon(Icons.search), onPressed: () => Navigator.push(context, MaterialPageRoute(builder: (_) => )" + other(0) + R"(()))),
      ]),
      drawer: Drawer(child: ListView(children: [ListTile(title: Text('Home')), ListTile(title: Text('Settings'))])),
      body: Padding(
        padding: const EdgeInsets.all(16),
        child: Column(
          crossAxisAlignment: CrossAxisAlignment.start,
          children: [
            Text('Welcome back', style: Theme.of(context).textTheme.headlineSmall),
            const SizedBox(height: 12),
            TextField(decoration: InputDecoration(hintText: 'Search items')),
            const SizedBox(height: 12),
            Row(children: [Icon(Icons.star, color: Colors.amber), const SizedBox(width: 8), Text('Favourites')]),
            Card(child: ListTile(leading: CircleAvatar(child: Text('A')), title: Text('Account'), onTap: () => showDialog(context: context, builder: (_) => )" + other(1) + R"(()))),
            Expanded(
              child: ListView.builder(
                itemCount: items.length,
                itemBuilder: (context, i) => ListTile(title: Text(items[i].title), onTap: () => Navigator.push(context, MaterialPageRoute(builder: (_) => )" + other(2) + R"((item: items[i])))),
              ),
            ),
            Row(children: [
              TextButton(onPressed: () => showModalBottomSheet(context: context, builder: (_) => )" + other(3) + R"(()), child: const Text('Filter')),
              ElevatedButton(onPressed: () => Navigator.push(context, MaterialPageRoute(builder: (_) => )" + other(4) + R"(())), child: const Text('Continue')),
            ]),
            if (loading) const CircularProgressIndicator(),
            const Divider(),
          ],
        ),
      ),
      floatingActionButton: FloatingActionButton(onPressed: () {}, child: Icon(Icons.add)),
      bottomNavigationBar: BottomNavigationBar(items: const [BottomNavigationBarItem(icon: Icon(Icons.home), label: 'Home')]),
    );
  }
)";
}

// Takes the class text by value and appends methods named prefix0, prefix1 and so on until the
// size bound is reached. Each method carries a distinct number in its name and in its comparison,
// and the class is closed at the end.
std::string helpers(std::string s, const std::string& prefix) {
  for (int k = 0; s.size() < kFileBytes; ++k) {
    const std::string m = std::to_string(k);
    s += "  Future<List<Item>> " + prefix + m + "(String query, {int page = 0}) async {\n"
         "    final response = await client.get(Uri.parse('$baseUrl/items?q=$query&page=$page'));\n"
         "    final items = (jsonDecode(response.body) as List).map((e) => Item.fromJson(e)).toList();\n"
         "    return items.where((item) => item.visible && item.score > " + m + ").toList();\n  }\n\n";
  }
  // This brace closes the class opened by screen_file or plain_file, both of which leave it open.
  return s + "}\n";
}

// A StatelessWidget class with the items and loading fields its build method reads, followed by
// the build method and helpers prefixed "load".
std::string screen_file(int s, int screens) {
  const std::string name = screen_name(s);
  std::string text = "import 'package:flutter/material.dart';\nimport '../models/item.dart';\n\nclass " + name +
                     " extends StatelessWidget {\n  const " + name + "({super.key});\n  final List<Item> items = const [];\n"
                     "  final bool loading = false;\n" + build_method(s, screens);
  return helpers(std::move(text), "load");
}

// A repository class whose client and baseUrl fields are what the helper methods call through. It
// has no build method and names no screen.
std::string plain_file(int i) {
  return helpers("import 'dart:convert';\nimport 'package:http/http.dart';\n\nclass Repository" + std::to_string(i) +
                     " {\n  Repository" + std::to_string(i) + "(this.client, this.baseUrl);\n  final Client client;\n"
                     "  final String baseUrl;\n\n",
                 "fetch");
}

// Creates the parent folders on every call, since generate writes into sixty folders without
// preparing them; binary mode keeps the text byte for byte.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Files go round sixty folders by i % 60, and since 60 is a multiple of 6, screens land only in
// f0, f6, … f54. For example, i = 42 becomes f42/screen_7.dart while i = 43 becomes
// f43/repository_43.dart.
void generate(const fs::path& root, int files) {
  const int screens = files / kFilesPerScreen;
  for (int i = 0; i < files; ++i) {
    const fs::path folder = root / "lib/features" / ("f" + std::to_string(i % 60));
    if (i % kFilesPerScreen == 0) {
      const int s = i / kFilesPerScreen;
      put(folder / ("screen_" + std::to_string(s) + ".dart"), screen_file(s, screens));
    } else {
      put(folder / ("repository_" + std::to_string(i) + ".dart"), plain_file(i));
    }
  }
}

// Owns one generated project in a temporary directory for the process's lifetime.
struct Tree {
  zorv::testing::TempDir dir;
  // The tree is generated and the graph built once here, so every timed run starts from files and
  // a graph file that already exist.
  explicit Tree(int files) {
    generate(dir.path(), files);
    (void)build_screen_graph(dir.path().string());  // warms the page cache and the graph file
  }
};

// Both statics are declared on the path of every call, so the first call generates both trees
// (18,000 files) before any benchmark loop. Any argument other than 6,000 gets the doubled tree.
Tree& tree(int files) {
  static Tree single(6000);
  static Tree doubled(12000);
  return files == 6000 ? single : doubled;
}

void BM_ScreenGraphBuild(benchmark::State& state) {
  Tree& t = tree(static_cast<int>(state.range(0)));
  const std::string root = t.dir.path().string();
  // Keeps the latest result alive so the reference the lambda returns stays valid after it
  // returns.
  std::optional<zorv::Result<zorv::screengraph::ScreenGraph>> last;
  zorv::testing::time_document_build(
      state,
      [&]() -> const zorv::Result<zorv::screengraph::ScreenGraph>& {
        // Freeing the previous graph happens with timing paused, so only the build itself is
        // measured; that freeing is what BM_ScreenGraphFree times.
        state.PauseTiming();
        last.reset();
        state.ResumeTiming();
        return last.emplace(build_screen_graph(root));
      },
      t.dir / ".zorv/screen-graph.json");
}

// Freeing a returned graph: half a million widget records.
void BM_ScreenGraphFree(benchmark::State& state) {
  const std::string root = tree(static_cast<int>(state.range(0))).dir.path().string();
  for (auto _ : state) {
    state.PauseTiming();
    auto g = build_screen_graph(root);
    state.ResumeTiming();
    // The graph was built while paused, so assigning an empty graph here releases the built one
    // inside the timed section. The empty one left at the end of the iteration costs next to
    // nothing.
    g = zorv::screengraph::ScreenGraph{};
  }
}

// screen_graph_get's work in this process: the file read and checked, its text the reply.
void BM_ScreenGraphGetText(benchmark::State& state) {
  const std::string root = tree(static_cast<int>(state.range(0))).dir.path().string();
  for (auto _ : state) {
    // Both the returned value and what it holds must test true; otherwise the run is marked as an
    // error.
    auto text = zorv::screengraph::load_screen_graph_text(root);
    if (!text || !*text) state.SkipWithError("no graph");
    benchmark::DoNotOptimize(text);
  }
}

// Whole processes: zorv-invoke answering screen_graph_get, read through a pipe, beside the same file
// through `cat` into a pipe plus a zorv-invoke answering get_settings (its start and end), the two
// timed in turn in each iteration so both see the same load: the best of each (get_ms, reference_ms)
// and their ratio.
void BM_ScreenGraphGetThroughInvoke(benchmark::State& state) {
  // One data directory for every iteration and every argument, shared by the screen_graph_get and
  // get_settings runs.
  static zorv::testing::TempDir data;
  const Tree& t = tree(static_cast<int>(state.range(0)));
  const std::string root = t.dir.path().string();
  const std::string file = (t.dir / ".zorv/screen-graph.json").string();
  const std::string invoke = zorv::testing::sibling_program("zorv-invoke").string();
  // The tool's argument: a JSON object whose projectPath is the tree's root.
  const std::string args = zorv::Json{{"projectPath", root}}.dump();
  zorv::testing::ProcessFigure f;
  // Both bests start at infinity so the first iteration's times replace them.
  double best_get = std::numeric_limits<double>::infinity(), best_reference = best_get;
  for (auto _ : state) {
    // f lives outside the loop so the last run's output size and peak memory are still at hand for
    // the counters after it.
    f = zorv::testing::time_process({invoke, "--data-dir", data.path().string(), "screen_graph_get", args});
    const auto cat = zorv::testing::time_process({"cat", file});
    const auto settings = zorv::testing::time_process({invoke, "--data-dir", data.path().string(), "get_settings"});
    if (f.exit_status != 0 || cat.exit_status != 0 || settings.exit_status != 0) state.SkipWithError("a process failed");
    best_get = std::min(best_get, f.seconds);
    // The two reference runs of the same iteration are added before taking the best. For example,
    // cat at 4 ms and get_settings at 6 ms give 10 ms, and a best get of 12 ms then gives a ratio
    // of 1.2, though the two bests may come from different iterations.
    best_reference = std::min(best_reference, cat.seconds + settings.seconds);
    // Under UseManualTime only the screen_graph_get run is the iteration's time; the reference
    // runs are left out of the reported time.
    state.SetIterationTime(f.seconds);
  }
  state.counters["get_ms"] = best_get * 1e3;
  state.counters["reference_ms"] = best_reference * 1e3;
  state.counters["ratio"] = best_get / best_reference;
  // out_MB and max_rss_MB come from the last iteration's run, not the fastest one.
  state.counters["out_MB"] = static_cast<double>(f.output_bytes) / 1e6;
  state.counters["max_rss_MB"] = f.max_rss_mb;
}

// Returns grep's exit code, or -1 when the spawn fails or grep does not exit normally. grep -c
// exits 0 when any file has a matching line, which every generated file does since each contains
// calls.
int run_grep(const std::string& root) {
  // -r recurses, -c prints a count of matching lines per file, and -F takes "(" literally rather
  // than as a pattern.
  const char* argv[] = {"grep", "-rcF", "(", "--include=*.dart", root.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to /dev/null so the per-file counts are neither shown nor
  // held in a pipe; standard error is left as it is.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp looks grep up through PATH.
  const int spawned = posix_spawnp(&pid, "grep", &actions, nullptr, const_cast<char* const*>(argv), environ);
  // The file actions are only needed during the spawn, so they are destroyed before the result is
  // checked.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_GrepParens(benchmark::State& state) {
  const std::string root = tree(static_cast<int>(state.range(0))).dir.path().string();
  for (auto _ : state)
    if (run_grep(root) != 0) state.SkipWithError("grep failed");
}

// For grep the work runs in a child process, so only wall time captures it; each benchmark runs a
// fixed number of iterations.
BENCHMARK(BM_GrepParens)->ArgName("files")->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ScreenGraphBuild)->ArgName("files")->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ScreenGraphFree)->ArgName("files")->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScreenGraphGetText)->ArgName("files")->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ScreenGraphGetThroughInvoke)->ArgName("files")->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
// The doubled tree is measured only for grep and the build, the pair compared across the two
// sizes.
BENCHMARK(BM_GrepParens)->ArgName("files")->Arg(12000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ScreenGraphBuild)->ArgName("files")->Arg(12000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Pinned after flags are parsed and before any benchmark starts, so tree generation, builds and
  // every spawned process run on that one core.
  zorv::testing::pin_to_current_core();  // grep inherits it
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
