#pragma once
// Counts every heap allocation of a benchmark process, for the figures that
// promise "no allocation per step". Link `qz_bench_allocations` to use it.
#include <cstdint>

namespace bench {

std::uint64_t allocationCount();

} // namespace bench
