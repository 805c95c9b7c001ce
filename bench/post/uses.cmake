set(bench_uses SQLite::SQLite3)
# The sample company is made and posted by the `sa` binary.
target_compile_definitions(bench_${name} PRIVATE SA_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_${name} sa_host sa_module)
