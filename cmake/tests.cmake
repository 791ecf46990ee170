find_package(GTest REQUIRED)
find_package(OpenSSL REQUIRED)
include(GoogleTest)

file(GLOB_RECURSE ZORV_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(zorv_test_support STATIC ${ZORV_TEST_SUPPORT})
target_include_directories(zorv_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(zorv_test_support PUBLIC zorv_core GTest::gtest GTest::gmock PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
# The checkout's and the build's paths reach the tests through a header, not the command line: a
# definition there would give every file a different compiler-cache key in each checkout.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/test_paths.h CONTENT
  "#pragma once\n#define ZORV_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\"\n#define ZORV_INVOKE_BIN \"$<TARGET_FILE:zorv-invoke>\"\n")

# One test binary per module folder: tests/<module>/*.cpp -> test_<module>.
file(GLOB ZORV_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${ZORV_TEST_DIRS})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(module ${dir} NAME)
  if(module STREQUAL "support" OR module STREQUAL "fixtures")
    continue()
  endif()
  # The UI journeys drive the window; a build without it would only compile them to skip them.
  if(module STREQUAL "ui" AND NOT ZORV_BUILD_SHELL)
    continue()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    continue()
  endif()
  add_executable(test_${module} ${sources})
  target_link_libraries(test_${module} PRIVATE zorv_test_support GTest::gtest_main)
  add_dependencies(test_${module} zorv-invoke)
  set(env "NO_PROXY=127.0.0.1,127.0.0.2,localhost;no_proxy=127.0.0.1,127.0.0.2,localhost")
  if(module STREQUAL "ui")
    # The UI's figure tests measure and print, like the benchmarks: label "figures", run by
    # scripts/figures rather than with every test.
    gtest_discover_tests(test_ui DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-*Figures.*"
      TEST_LIST test_ui_checks PROPERTIES ENVIRONMENT "${env}")
    gtest_discover_tests(test_ui DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "*Figures.*"
      TEST_LIST test_ui_figures PROPERTIES LABELS figures ENVIRONMENT "${env}")
  else()
    gtest_discover_tests(test_${module} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${env}")
  endif()
endforeach()

# The window tests run the real program (and its test build carrying the end-to-end pages).
if(TARGET test_shell)
  target_link_libraries(test_shell PRIVATE zorv_ui_assets)
  target_compile_definitions(test_shell PRIVATE ZORV_BIN="$<TARGET_FILE:zorv>")
  add_dependencies(test_shell zorv)
  if(TARGET zorv-e2e)
    target_compile_definitions(test_shell PRIVATE ZORV_E2E_BIN="$<TARGET_FILE:zorv-e2e>"
      ZORV_DRAG_SOURCE_BIN="$<TARGET_FILE:drag-source>")
    add_dependencies(test_shell zorv-e2e drag-source)
  endif()
endif()

# The UI journeys drive the program's test build through WebKitWebDriver.
if(TARGET test_ui)
  target_compile_definitions(test_ui PRIVATE
    ZORV_UI_JOURNEY_DIR="${CMAKE_BINARY_DIR}/ui-journeys"
    ZORV_AXE_JS="${CMAKE_SOURCE_DIR}/ui/node_modules/axe-core/axe.min.js")
  # A journey closes the window as a window manager would (WM_DELETE_WINDOW).
  find_package(X11 REQUIRED)
  target_link_libraries(test_ui PRIVATE X11::X11)
  if(TARGET zorv-ui-test)
    target_compile_definitions(test_ui PRIVATE ZORV_UI_TEST_BIN="$<TARGET_FILE:zorv-ui-test>"
      ZORV_E2E_BIN="$<TARGET_FILE:zorv-e2e>")
    add_dependencies(test_ui zorv-ui-test zorv-e2e)
  endif()
endif()
