#pragma once
// Marks an object handed from one thread to another through a queue that
// ThreadSanitizer cannot see: Qt's queued signals lock their event queue
// with futexes of an uninstrumented library, so the checker would report
// the receiving thread's first read as a race with the sender's writes.
// The sender calls handOver() before queuing the object, the receiver
// takeOver() before touching it. Outside ThreadSanitizer builds both are
// nothing at all.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace base {

inline void handOver([[maybe_unused]] const void* object)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void takeOver([[maybe_unused]] const void* object)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(object));
#endif
}

} // namespace base
