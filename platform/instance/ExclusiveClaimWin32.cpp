// Claims on Windows: a named mutex in the session's namespace. The system
// closes it with its holder, however that ends.
#include "platform/instance/ExclusiveClaim.h"

#include <windows.h>

namespace platform {

ExclusiveClaim::Outcome ExclusiveClaim::take(const std::string& name, std::unique_ptr<ExclusiveClaim>& claim,
                                             std::string& error)
{
    claim.reset();
    // A backslash would name a namespace: the rest of the name is kept apart.
    std::string mutexName = "Local\\qz-claim-" + name;
    for (std::size_t i = 6; i < mutexName.size(); ++i)
        if (mutexName[i] == '\\')
            mutexName[i] = '/';
    HANDLE mutex = ::CreateMutexA(nullptr, FALSE, mutexName.c_str());
    if (!mutex) {
        error = "CreateMutex: Windows error " + std::to_string(::GetLastError());
        return Outcome::Failed;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return Outcome::HeldElsewhere;
    }
    claim.reset(new ExclusiveClaim(reinterpret_cast<std::intptr_t>(mutex)));
    return Outcome::Taken;
}

ExclusiveClaim::~ExclusiveClaim()
{
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

} // namespace platform
