"""The tests; the Python harness is imported as tests.NAME, tests.dos.NAME and
tests.qemu.NAME, with the project root on the path (see tests/README.md)."""
