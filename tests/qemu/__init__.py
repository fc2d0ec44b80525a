"""The real-DOS suite in QEMU: FreeDOS and MS-DOS 4.00."""
