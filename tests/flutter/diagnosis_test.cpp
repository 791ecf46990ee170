/*
 * Checks the Flutter error diagnosis: which known error classes a text matches, their order and
 * their cap, the exact block text, and how the block is placed before the output.
 */
#include "flutter/diagnosis.h"

#include <gtest/gtest.h>

namespace zorv::flutter {
namespace {

constexpr std::string_view kHeader = "⚠ FLUTTER DIAGNOSIS (auto-detected — apply the fix, do not loop):\n";

// Collects each name written as "- [name] " in the block, in order; no block gives an empty list.
std::vector<std::string> class_names(const std::optional<std::string>& block) {
  std::vector<std::string> out;
  if (!block) return out;
  std::size_t pos = 0;
  while ((pos = block->find("- [", pos)) != std::string::npos) {
    const auto end = block->find("] ", pos);
    out.push_back(block->substr(pos + 3, end - pos - 3));
    // Resuming at the "] " just found steps past this entry to the next one.
    pos = end;
  }
  return out;
}

TEST(Diagnosis, ClassesInTableOrderAtMostThree) {
  struct Case {
    std::string text;
    std::vector<std::string> classes;
  };
  // In the first case the null check comes first in the text yet second in the result, so order
  // follows the class table. "RenderFlow" still matches the overflow class, and the third case
  // shows the cap of three.
  const std::vector<Case> cases = {
      {"Null check operator used on a null value\nA RenderFlex overflowed by 42 pixels",
       {"RenderFlex overflow", "Null check on null"}},
      {"A RenderFlow thing", {"RenderFlex overflow"}},
      {"Namespace not specified. NDK missing. Manifest merger failed. pod install. build_runner",
       {"AGP namespace missing", "minSdk / manifest merge", "NDK version"}},
      {"No devices found", {"No device"}},
      {"Because every version of foo depends on bar", {"Pub version solving"}},
      {"all fine", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(class_names(diagnose_flutter_error(c.text)), c.classes) << c.text;
  }
}

TEST(Diagnosis, BlockTextAndPrepend) {
  const auto block = diagnose_flutter_error("Null check operator used on a null value");
  ASSERT_TRUE(block);
  EXPECT_EQ(*block, std::string(kHeader) +
                        "- [Null check on null] An unwrapped null (`!`). Remove the `!` and add a null guard or "
                        "default, or fix where the value should have been initialized.\n");
  // The block and the original text are separated by one blank line.
  EXPECT_EQ(prepend_flutter_diagnosis("Null check operator used on a null value"),
            *block + "\nNull check operator used on a null value");
  // Output that matches no class comes back unchanged.
  EXPECT_EQ(prepend_flutter_diagnosis("plain output"), "plain output");
  // Pins the class table at fifteen entries, so adding or dropping one changes this test.
  EXPECT_EQ(kFlutterErrorClasses.size(), 15u);
}

}  // namespace
}  // namespace zorv::flutter
