set(bench_uses sa_data)
