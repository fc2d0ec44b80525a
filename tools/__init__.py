"""Set-up, the demo, and the DOSBox and QEMU session helpers that the tests
and benchmarks import as tools.NAME (see tests/README.md)."""
