set(bench_uses sa_gui sa_platform_window sa_test_support ${CMAKE_DL_LIBS})
target_sources(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/app/module_host.cpp
  ${PROJECT_SOURCE_DIR}/src/app/desktop/host_window.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/kill_harness.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/run_sa.cpp)
target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_${name} PRIVATE SA_BINARY_DIR="${PROJECT_BINARY_DIR}"
  SA_MODULE_RELATIVE="../lib")
