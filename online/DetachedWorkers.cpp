/*
 * Keeps each adopted worker with the service it runs in one mutex-guarded list. The first adoption
 * installs an exit handler. Joining takes the whole list out, waits without the lock and puts back
 * whatever did not stop.
 */
#include "online/DetachedWorkers.h"

#include "base/Trace.h"
#include "online/OnlineService.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace online {
namespace {

struct Adopted {
    std::shared_ptr<OnlineService> service;
    std::thread worker;
};

struct Registry {
    std::mutex mutex;
    std::vector<Adopted> workers;
    bool exitHandlerInstalled = false;
};

// Never destroyed: the exit handler uses it while static objects go away.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

void joinAtExit()
{
    if (!joinDetachedWorkers(kExitJoinLimit)) {
        base::trace("Online worker still busy at exit; leaving without running destructors\n");
        // std::_Exit runs no further exit handlers or static destructors under the live worker.
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace

void adoptDetachedWorker(std::shared_ptr<OnlineService> service, std::thread worker)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.workers.push_back({std::move(service), std::move(worker)});
    if (!r.exitHandlerInstalled) {
        r.exitHandlerInstalled = true;
        std::atexit(joinAtExit);
    }
}

bool joinDetachedWorkers(std::chrono::milliseconds timeout)
{
    // One deadline covers the whole list: with 30000 ms and a first worker taking 20000 ms, the
    // rest get at most 10000 ms together.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Registry& r = registry();
    std::vector<Adopted> workers;
    {
        std::lock_guard lock(r.mutex);
        // Workers adopted while this call waits stay in the registry and do not count in its
        // result.
        workers.swap(r.workers);
    }
    std::vector<Adopted> running;
    for (Adopted& a : workers) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (a.service->waitStopped(std::max(left, std::chrono::milliseconds(0))))
            a.worker.join();
        else
            running.push_back(std::move(a));
    }
    std::lock_guard lock(r.mutex);
    const bool none = running.empty();
    for (Adopted& a : running)
        r.workers.push_back(std::move(a));
    return none;
}

std::size_t detachedWorkerCount()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.workers.size();
}

} // namespace online
