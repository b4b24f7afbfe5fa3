#pragma once
// A claim on something the processes of this machine must not use at the
// same time (a pedal being written). At most one process holds a name; the
// claim ends when its holder drops it or ends, however it ends: the name is
// a socket bound in Linux's abstract namespace, which the kernel frees with
// the process, so a crash never leaves a stale claim behind.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class ExclusiveClaim {
public:
    enum class Outcome { Taken, HeldElsewhere, Failed };

    // Takes `name` unless another holder has it. `claim` is set only when
    // Taken; Failed carries the system's reason in `error`.
    static Outcome take(const std::string& name, std::unique_ptr<ExclusiveClaim>& claim, std::string& error);

    ~ExclusiveClaim();
    ExclusiveClaim(const ExclusiveClaim&) = delete;
    ExclusiveClaim& operator=(const ExclusiveClaim&) = delete;

private:
    // The socket (Linux) or the named mutex (Windows) that holds the name.
    explicit ExclusiveClaim(std::intptr_t handle) : m_handle(handle) {}
    std::intptr_t m_handle;
};

} // namespace platform
