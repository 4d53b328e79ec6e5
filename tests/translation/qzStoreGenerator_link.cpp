// The benchmarks' store generator, built into this test program as well.
#include "bench/support/qzStoreGenerator.cpp"
