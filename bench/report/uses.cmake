set(bench_uses sa_platform_report LibXml2::LibXml2)
