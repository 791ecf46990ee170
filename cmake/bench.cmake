find_package(benchmark REQUIRED)
# One benchmark program per file: bench/<name>.cpp -> bench_<name>. Each reports its own figures
# beside a reference measured in the same run.
file(GLOB ZORV_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(src ${ZORV_BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench_${name} ${src})
  target_link_libraries(bench_${name} PRIVATE zorv_core zorv_test_support benchmark::benchmark)
endforeach()
