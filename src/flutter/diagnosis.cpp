/*
 * Matches text against a fixed table of Flutter failure classes and builds fix instructions for up
 * to three of them. Each class is tested by plain substring search on the lower-cased text, and
 * table order decides which matching classes make the cut. prepend_flutter_diagnosis puts the
 * resulting block in front of the original output, or returns the output unchanged when nothing
 * matches.
 */
#include "flutter/diagnosis.h"

#include "platform/unicode.h"

namespace zorv::flutter {

// Order matters: only the first three matching classes are reported, so earlier entries win over
// later ones. Phrases must be lower case, since they are searched in lower-cased text; an
// upper-case phrase can never match. A short phrase such as "ndk" matches inside any longer word
// that holds those letters.
const std::vector<FlutterErrorClass> kFlutterErrorClasses = {
    {"RenderFlex overflow", {"renderflex overflowed", "overflowed by", "a renderflow"},
     "A widget overflowed its bounds. Wrap the child in Expanded/Flexible, or the Column/Row in SingleChildScrollView; for lists use Expanded+ListView or shrinkWrap. Do NOT use fixed heights larger than the viewport."},
    {"Unbounded constraints", {"unbounded height", "unbounded width", "viewport was given unbounded", "renderbox was not laid out"},
     "A scrollable/flex child got unbounded constraints. Give it a bounded size: wrap in Expanded/SizedBox, or set shrinkWrap:true on the inner ListView."},
    {"Null check on null", {"null check operator used on a null value"},
     "An unwrapped null (`!`). Remove the `!` and add a null guard or default, or fix where the value should have been initialized."},
    {"Null subtype error", {"type 'null' is not a subtype", "unexpected null value"},
     "A null reached a non-nullable field — usually JSON/model parsing or `late` used before init. Make the field nullable with a default, or fix the parse/initialization order."},
    {"Use after dispose / mounted", {"called after dispose", "this widget has been unmounted", "setstate() called after dispose", "use_build_context_synchronously"},
     "BuildContext/setState used after an await. Add `if (!mounted) return;` immediately after each await before touching context/state."},
    {"Pub version solving", {"version solving failed", "because every version of"},
     "Dependency constraints conflict. Edit pubspec.yaml to resolve the named conflict (loosen/bump the lowest offending dep), then run `flutter pub get`."},
    {"Gradle / JDK mismatch", {"unsupported class file major version", "android gradle plugin requires java", "could not determine the dependencies of task", "execution failed for task ':app", "gradle task assembledebug failed"},
     "Android build/JDK mismatch. Use JDK 17, and align compileSdk/targetSdk, the Android Gradle Plugin, and the Gradle wrapper versions in android/build.gradle, android/app/build.gradle and android/gradle/wrapper/gradle-wrapper.properties."},
    {"AGP namespace missing", {"namespace not specified"},
     "AGP 8 requires a namespace. Add `namespace \"com.your.app\"` to android/app/build.gradle (android { ... })."},
    {"minSdk / manifest merge", {"manifest merger failed", "uses-sdk:minsdkversion"},
     "A dependency needs a higher minSdk. Raise minSdkVersion in android/app/build.gradle."},
    {"Kotlin version", {"was compiled with an incompatible version of kotlin"},
     "Kotlin version mismatch. Align the Kotlin plugin version (android/settings.gradle or build.gradle) with the dependency's expected version."},
    {"NDK version", {"ndk", "no version of ndk matched"},
     "Set a matching `ndkVersion` in android/app/build.gradle, or install the requested NDK via sdkmanager."},
    {"CocoaPods", {"cocoapods not installed", "pod install", "error running pod install", "cdn: trunk", "podfile.lock"},
     "iOS pods issue. Run `cd ios && pod install` (try `pod repo update` first). Install CocoaPods with `brew install cocoapods` if missing."},
    {"Missing generated code (build_runner)", {"build_runner", "part '", ".g.dart", ".freezed.dart", "uri doesn't exist"},
     "Generated files are missing/stale. Run `dart run build_runner build --delete-conflicting-outputs`."},
    {"No device", {"no supported devices connected", "no devices found", "no connected devices", "no devices available"},
     "No run target. Boot an Android emulator or iOS simulator first, then pass `-d <deviceId>` (or let Zorv launch one)."},
    {"Xcode signing", {"code signing", "no profiles for", "requires a development team", "no signing certificate"},
     "iOS signing not configured. Set a development team / signing in Xcode (Runner target → Signing & Capabilities), or use automatic signing."},
};

std::optional<std::string> diagnose_flutter_error(std::string_view text) {
  // Lower-cased once, so every phrase of every class is searched in the same string.
  const std::string lower = platform::to_lower(text);
  std::string block;
  int taken = 0;
  for (const auto& c : kFlutterErrorClasses) {
    // The cap is three classes. Later matching classes are not even tested once three are taken.
    if (taken == 3) break;
    bool applies = false;
    // One matching phrase is enough for a class; the break stops the search at the first hit.
    for (auto p : c.phrases) {
      if (lower.find(p) != std::string::npos) {
        applies = true;
        break;
      }
    }
    if (!applies) continue;
    // The post-increment writes the header only when the first class is taken. For example, if the
    // second and fifth classes match, the block is the header followed by two "- [name] fix"
    // lines.
    if (taken++ == 0) block = "⚠ FLUTTER DIAGNOSIS (auto-detected — apply the fix, do not loop):\n";
    block += "- [";
    block += c.name;
    block += "] ";
    block += c.fix;
    block += "\n";
  }
  // None when no class matched, which lets the caller keep the output untouched.
  if (taken == 0) return std::nullopt;
  return block;
}

std::string prepend_flutter_diagnosis(std::string_view output) {
  auto block = diagnose_flutter_error(output);
  if (!block) return std::string(output);
  // The empty line keeps the diagnosis block apart from the tool's own output.
  return *block + "\n" + std::string(output);
}

}  // namespace zorv::flutter
