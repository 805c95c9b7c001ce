set(bench_uses sa_platform_core)
# The company is made and posted, and the reports written, by the `sa` binary.
target_compile_definitions(bench_${name} PRIVATE SA_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_${name} sa_host sa_module)
