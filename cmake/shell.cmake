# The GTK 3 + WebKitGTK 4.1 window (src/platform/shell/), linked into zorv. zorv-e2e is the same
# program carrying the end-to-end test's pages (cmake/ui.cmake).
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

add_library(zorv_shell STATIC
  ${CMAKE_SOURCE_DIR}/src/platform/shell/gtk_shell.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/shell/dialogs.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/shell/present.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/shell/bridge_script.cpp)
target_link_libraries(zorv_shell PUBLIC zorv_core PkgConfig::GTK3 PkgConfig::WEBKIT)

target_link_libraries(zorv PRIVATE zorv_shell zorv_ui_assets)

add_executable(zorv-e2e ${ZORV_MAIN_SOURCES})
target_link_libraries(zorv-e2e PRIVATE zorv_core zorv_shell zorv_ui_assets_e2e)

add_executable(zorv-ui-test ${ZORV_MAIN_SOURCES})
target_link_libraries(zorv-ui-test PRIVATE zorv_core zorv_shell zorv_ui_assets_test)

# A file manager's drag for the window tests.
add_executable(drag-source ${CMAKE_SOURCE_DIR}/tools/drag_source.cpp)
target_link_libraries(drag-source PRIVATE PkgConfig::GTK3)
