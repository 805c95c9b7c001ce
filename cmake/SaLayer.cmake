# sa_layer(NAME DIR [USES targets...])
# One static library per layer folder, built from every .cpp in it (not its
# subfolders: a subfolder is a layer of its own). Position independent, so
# that libsa.so can take it in whole.
function(sa_layer name dir)
  cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    # A layer not written yet: an empty target, so that users may name it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_USES})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name} PUBLIC ${ARG_USES})
endfunction()

# sa_unit_tests(NAME DIR [POSTGRES] USES targets...)
# One GoogleTest binary per test folder, its cases registered with CTest.
# POSTGRES: its cases also run on the tests' PostgreSQL server (the
# pg_server fixture of tests/CMakeLists.txt).
function(sa_unit_tests name dir)
  cmake_parse_arguments(ARG "POSTGRES" "" "USES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_USES} sa_test_support GTest::gtest GTest::gmock sa_test_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    SA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" SA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(properties "")
  if(ARG_POSTGRES)
    target_link_libraries(${name} PRIVATE PostgreSQL::PostgreSQL)
    target_compile_definitions(${name} PRIVATE SA_TEST_PG_INFO="${SA_PG_INFO}")
    set(properties FIXTURES_REQUIRED pg_server)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LC_ALL=C;TZ=UTC;QT_QPA_PLATFORM=offscreen" ${properties})
endfunction()
