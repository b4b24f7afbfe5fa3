#pragma once
// Singleton base: records the one instance of a
// class on construction and clears it on destruction; instance() returns it
// or none. The pointer is atomic because the transfer thread and the MIDI
// input thread read it while the main thread owns the object.
#include <atomic>

namespace tempolor {

template <class T>
class Singleton {
public:
    static T* instance() { return static_cast<T*>(s_instance.load(std::memory_order_acquire)); }

protected:
    // The base pointer is kept: while the base is constructed or destroyed
    // the object is not yet (or no longer) a T.
    Singleton() { s_instance.store(this, std::memory_order_release); }
    ~Singleton()
    {
        Singleton* self = this;
        s_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline std::atomic<Singleton*> s_instance{nullptr};
};

} // namespace tempolor
