#pragma once
// The generated Flutter-like project tree the project-analysis benchmarks share: 6,000 source files
// (~10 KB each) in Dart, Kotlin, Swift and TypeScript, plus 500 index.ts files that import "./index"
// and "../types". The benchmarks run on one core, and the reference tools they start inherit it.

#include <filesystem>
#include <fstream>
#include <string>

namespace zorv::bench {

namespace fs = std::filesystem;

inline constexpr int kSourceFiles = 6000;
inline constexpr int kIndexFiles = 500;
inline constexpr std::size_t kFileBytes = 10 * 1024;

inline std::string dart_file(int i) {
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

inline std::string kotlin_file(int i) {
  std::string s = "package com.example.app.feature" + std::to_string(i % 50) +
                  "\n\nimport android.os.Bundle\nimport com.example.app.data.Repository" + std::to_string(i % 40) +
                  "\n\nclass Activity" + std::to_string(i) + " : AppCompatActivity() {\n";
  for (int k = 0; s.size() < kFileBytes; ++k)
    s += "    private fun load" + std::to_string(k) +
         "(id: Int): String {\n        val value = repository.fetch(id)\n        return value.toString()\n    }\n\n";
  return s + "}\n";
}

inline std::string swift_file(int i) {
  std::string s = "import SwiftUI\nimport Combine\n\nstruct View" + std::to_string(i) + ": View {\n";
  for (int k = 0; s.size() < kFileBytes; ++k)
    s += "    func section" + std::to_string(k) +
         "() -> some View {\n        Text(\"Row " + std::to_string(k) + "\").padding()\n    }\n\n";
  return s + "}\n";
}

inline std::string ts_file(int i) {
  std::string s = "import React from 'react';\nimport { api } from '../services/api" + std::to_string(i % 30) +
                  "';\n\nexport const Panel" + std::to_string(i) + " = () => (\n  <div />\n);\n\n";
  for (int k = 0; s.size() < kFileBytes; ++k)
    s += "export function handler" + std::to_string(k) +
         "(input: string): number {\n  const n = input.length * 2;\n  return n + 1;\n}\n\n";
  return s;
}

inline void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Names sort so the index files and most sources fall inside the walk limit, as in a real app
// whose lib/ comes before its build-tool folders.
inline void generate(const fs::path& root) {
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

}  // namespace zorv::bench
