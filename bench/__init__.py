"""The benchmarks, run by hand (python3 bench/NAME.py or python3 -m bench.NAME)."""
