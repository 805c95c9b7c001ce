set(bench_uses sa_data)
target_compile_definitions(bench_${name} PRIVATE SA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
