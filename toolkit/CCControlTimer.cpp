/*
 * Hands out process-wide unique control timer ids, counting up from kFirstControlTimerId.
 */
#include "toolkit/CCControlTimer.h"

#include <atomic>

namespace toolkit {

uint32_t NewControlTimerId()
{
    static std::atomic<uint32_t> next{kFirstControlTimerId};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace toolkit
