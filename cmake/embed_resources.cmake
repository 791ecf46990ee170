# Writes OUT: a C++ table of every file in FILES (paths relative to ROOT), each as a string literal of
# hex escapes so that every byte, line ends and final newline included, is kept exactly.
set(body "// Generated from resources/ at build time. Do not edit.\n#include \"base/resources.h\"\n\nnamespace zorv {\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(rel ${FILES})
  file(READ ${ROOT}/${rel} hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # Break the literal into lines of 32 bytes (128 characters of escapes).
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){32})" "\\1\"\n    \"" escaped "${escaped}")
  string(APPEND body "constexpr char kResource${index}[] =\n    \"${escaped}\";\n\n")
  string(APPEND table "    {\"${rel}\", std::string_view(kResource${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "constexpr Resource kResources[] = {\n${table}};\n\n}  // namespace\n\n")
string(APPEND body "std::span<const Resource> all_resources() { return kResources; }\n\n}  // namespace zorv\n")

# Rewrite only when the text changed, so an unchanged table does not rebuild the library.
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL body)
  file(WRITE ${OUT} "${body}")
endif()
