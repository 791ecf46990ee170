# The fuzz build (-DZORV_FUZZ=ON, clang only; scripts/fuzz): each fuzz/<name>_fuzz.cpp becomes the
# libFuzzer program fuzz_<name>, and `fuzz_targets` builds them all and nothing else. Every object is
# built with ASan, UBSan and the fuzzer's coverage hooks, so zorv_core is cut down to the modules the
# targets reach: a target links only the objects it uses, but each listed file is compiled. A target
# that reaches another module adds it here (the link names the missing symbol).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZORV_FUZZ needs clang (scripts/fuzz uses clang++-19)")
endif()

set(ZORV_FUZZ_MODULES base platform files model worker projectmap)
set(ZORV_FUZZ_FILES src/app/dispatch.cpp src/brain/rules.cpp src/docs/fetch.cpp src/docs/pins.cpp)

set(kept)
foreach(src ${ZORV_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  string(REGEX MATCH "^src/([^/]+)/" _ ${rel})
  if(CMAKE_MATCH_1 IN_LIST ZORV_FUZZ_MODULES OR rel IN_LIST ZORV_FUZZ_FILES)
    list(APPEND kept ${src})
  endif()
endforeach()
set(ZORV_SOURCES ${kept})

# clang flags libstdc++ 12's own use of get_temporary_buffer as deprecated.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined -Wno-deprecated-declarations)
add_link_options(-fsanitize=address,undefined)

function(zorv_add_fuzz_targets)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  add_custom_target(fuzz_targets)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${stem})
    add_executable(fuzz_${name} ${src})
    # tests/ for the plain readings the unit tests hold the code to (header only)
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(fuzz_${name} PRIVATE zorv_core)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzz_targets fuzz_${name})
  endforeach()
endfunction()
