"""The DOSBox suites, the failed-call checks they share with the real-DOS
suite, and the processor check."""
