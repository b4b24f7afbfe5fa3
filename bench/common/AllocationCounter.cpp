/*
 * Replaces the global operator new and both forms of operator delete. Each call of this operator
 * new adds one to an atomic counter, which allocationCount reads. Memory comes from malloc and
 * goes back through free.
 */
#include "bench/common/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> gAllocations{0};
}

std::uint64_t bench::allocationCount()
{
    return gAllocations.load();
}

// The process's allocation functions, replaced to count.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    ++gAllocations;
    // A zero-size request asks malloc for one byte, so a usable non-null pointer comes back.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
