# The built UI (ui/dist) and the window icons, packed into C++ source at build time by zorv-pack-ui.
# zorv_ui_assets is what the program carries; zorv_ui_assets_e2e adds the end-to-end test's pages and
# opens them instead of the start page (test build only).
add_executable(zorv-pack-ui tools/zorv_pack_ui.cpp)
target_link_libraries(zorv-pack-ui PRIVATE zorv_core)

set(ZORV_UI_DIR ${CMAKE_SOURCE_DIR}/ui/dist)
set(ZORV_ICON_DIR ${CMAKE_SOURCE_DIR}/icons)
set(ZORV_E2E_PAGES_DIR ${CMAKE_SOURCE_DIR}/tests/shell/pages)

function(zorv_pack_ui target output)
  cmake_parse_arguments(PACK "TEST_BUILD" "ENTRY" "FOLDERS" ${ARGN})
  set(depends)
  set(args)
  foreach(spec ${PACK_FOLDERS})
    string(REPLACE "=" ";" parts "${spec}")
    list(GET parts 0 folder)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*)
    list(APPEND depends ${found})
    list(APPEND args ${spec})
  endforeach()
  if(PACK_TEST_BUILD)
    list(APPEND args --test-build)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND zorv-pack-ui --out ${output} --entry ${PACK_ENTRY} ${args}
    DEPENDS zorv-pack-ui ${depends}
    COMMENT "Packing the UI into ${target}"
    VERBATIM)
  add_library(${target} STATIC ${output})
  target_link_libraries(${target} PUBLIC zorv_core)
  # Big generated arrays: no need for optimisation or sanitizers.
  set_source_files_properties(${output} PROPERTIES COMPILE_OPTIONS "-O0;-fno-sanitize=all")
endfunction()

zorv_pack_ui(zorv_ui_assets ${CMAKE_BINARY_DIR}/generated/packed_ui.cpp
  ENTRY index.html
  FOLDERS ${ZORV_UI_DIR} ${ZORV_ICON_DIR}=icons/)
zorv_pack_ui(zorv_ui_assets_e2e ${CMAKE_BINARY_DIR}/generated/packed_ui_e2e.cpp
  ENTRY __e2e__/bridge.html TEST_BUILD
  FOLDERS ${ZORV_UI_DIR} ${ZORV_ICON_DIR}=icons/ ${ZORV_E2E_PAGES_DIR}=__e2e__/)
# The program users run with its real UI, plus the end-to-end event hook and WebDriver automation
# (allowed only when WebKitWebDriver starts it): what the UI journeys drive.
# It also carries a one-line static page, the reference of the start-up measurements.
zorv_pack_ui(zorv_ui_assets_test ${CMAKE_BINARY_DIR}/generated/packed_ui_test.cpp
  ENTRY index.html TEST_BUILD
  FOLDERS ${ZORV_UI_DIR} ${ZORV_ICON_DIR}=icons/ ${CMAKE_SOURCE_DIR}/tests/ui/pages=__e2e__/)
