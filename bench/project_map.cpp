// Project map build on a generated Flutter-like tree of 6,000 source files (~10 KB each) plus 500
// index.ts files that import "./index" and "../types", beside `ctags -R` on the same tree.
// Both run pinned to one core on a warm page cache.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "projectmap/builder.h"
#include "support/bench_build.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zorv::projectmap::build_project_map;

constexpr int kSourceFiles = 6000;
constexpr int kIndexFiles = 500;
constexpr std::size_t kFileBytes = 10 * 1024;

std::string dart_file(int i) {
  std::string s = "import 'package:flutter/material.dart';\nimport 'package:app/feature_" + std::to_string(i % 97) +
                  "/model_" + std::to_string(i % 13) + ".dart';\nimport '../services/api_client.dart';\n\n";
  s += "class Screen" + std::to_string(i) + " extends StatelessWidget {\n  const Screen" + std::to_string(i) +
       "({super.key});\n\n";
  for (int k = 0; s.size() < kFileBytes; ++k) {
    s += "  Widget buildSection" + std::to_string(k) + "(BuildContext context) {\n";
    s += "    final items = List.generate(10, (i) => 'item $i');\n";
    s += "    return Column(children: items.map((e) => Text(e)).toList());\n  }\n\n";
  }
  return s + "}\n";
}

std::string kotlin_file(int i) {
  std::string s = "package com.example.app.feature" + std::to_string(i % 50) +
                  "\n\nimport android.os.Bundle\nimport com.example.app.data.Repository" + std::to_string(i % 40) +
                  "\n\nclass Activity" + std::to_string(i) + " : AppCompatActivity() {\n";
  for (int k = 0; s.size() < kFileBytes; ++k)
    s += "    private fun load" + std::to_string(k) +
         "(id: Int): String {\n        val value = repository.fetch(id)\n        return value.toString()\n    }\n\n";
  return s + "}\n";
}

std::string swift_file(int i) {
  std::string s = "import SwiftUI\nimport Combine\n\nstruct View" + std::to_string(i) + ": View {\n";
  for (int k = 0; s.size() < kFileBytes; ++k)
    s += "    func section" + std::to_string(k) +
         "() -> some View {\n        Text(\"Row " + std::to_string(k) + "\").padding()\n    }\n\n";
  return s + "}\n";
}

std::string ts_file(int i) {
  std::string s = "import React from 'react';\nimport { api } from '../services/api" + std::to_string(i % 30) +
                  "';\n\nexport const Panel" + std::to_string(i) + " = () => (\n  <div />\n);\n\n";
  for (int k = 0; s.size() < kFileBytes; ++k)
    s += "export function handler" + std::to_string(k) +
         "(input: string): number {\n  const n = input.length * 2;\n  return n + 1;\n}\n\n";
  return s;
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Names sort so the index files and most sources fall inside the walk limit, as in a real app
// whose lib/ comes before its build-tool folders.
void generate(const fs::path& root) {
  for (int i = 0; i < kIndexFiles; ++i)
    put(root / "apps" / ("m" + std::to_string(1000 + i)) / "index.ts",
        "import { a } from './index';\nimport { T } from '../types';\nexport const X = 1;\n");
  put(root / "apps/types.ts", "export type T = string;\n");
  for (int i = 0; i < kSourceFiles; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0:
      case 1: put(root / "lib" / ("feature_" + std::to_string(i % 97)) / ("screen_" + n + ".dart"), dart_file(i)); break;
      case 2: put(root / "android/app/src/main/kotlin" / ("feature" + std::to_string(i % 50)) / ("Activity" + n + ".kt"), kotlin_file(i)); break;
      case 3: put(root / "ios/Runner" / ("Group" + std::to_string(i % 40)) / ("View" + n + ".swift"), swift_file(i)); break;
      case 4: put(root / "web/src" / ("panel" + std::to_string(i % 30)) / ("Panel" + n + ".ts"), ts_file(i)); break;
    }
  }
}

zorv::testing::TempDir* g_tree = nullptr;

void BM_ProjectMapBuild(benchmark::State& state) {
  const std::string root = g_tree->path().string();
  zorv::testing::time_document_build(state, [&] { return build_project_map(root); },
                                     g_tree->path() / ".zorv/project-map.json");
}

int run_ctags(const std::string& root, bool with_kotlin) {
  std::vector<const char*> argv = {"ctags", "-R", "-f", "/dev/null", "--exclude=.zorv"};
  if (!with_kotlin) argv.push_back("--languages=-Kotlin");
  argv.push_back(root.c_str());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ctags", nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_CtagsRecursive(benchmark::State& state) {
  const std::string root = g_tree->path().string();
  for (auto _ : state)
    if (run_ctags(root, state.range(0) != 0) != 0) state.SkipWithError("ctags failed");
}

BENCHMARK(BM_ProjectMapBuild)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// ctags' Kotlin parser needs over a minute on this tree (about 0.1 s per file), so the whole-tree
// run goes once, and a run without Kotlin gives a second, steadier reference.
BENCHMARK(BM_CtagsRecursive)->ArgName("kotlin")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CtagsRecursive)->ArgName("kotlin")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zorv::testing::pin_to_current_core();  // ctags inherits it

  zorv::testing::TempDir tree;
  g_tree = &tree;
  generate(tree.path());
  // The tree was just written, so it is in the page cache; one build warms the map file too.
  (void)build_project_map(tree.path().string());

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
