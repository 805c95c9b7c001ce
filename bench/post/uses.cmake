set(bench_uses SQLite::SQLite3 PostgreSQL::PostgreSQL)
# The sample company is made and posted by the `sa` binary; the PostgreSQL
# comparison starts the tests' own throwaway server.
target_compile_definitions(bench_${name} PRIVATE SA_BINARY_DIR="${PROJECT_BINARY_DIR}"
  SA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_${name} sa_host sa_module)
