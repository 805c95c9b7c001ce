set(bench_uses sa_platform_report)
