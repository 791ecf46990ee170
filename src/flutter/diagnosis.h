#pragma once
// Recognises common classes of Flutter build and runtime failures in any text and gives fix
// instructions for the first three that apply.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::flutter {

struct FlutterErrorClass {
  std::string_view name;
  std::vector<std::string_view> phrases;  // tested on the lower-cased text
  std::string_view fix;
};
extern const std::vector<FlutterErrorClass> kFlutterErrorClasses;

std::optional<std::string> diagnose_flutter_error(std::string_view text);
// The diagnosis block, an empty line and the output; the output alone when nothing applies.
std::string prepend_flutter_diagnosis(std::string_view output);

}  // namespace zorv::flutter
