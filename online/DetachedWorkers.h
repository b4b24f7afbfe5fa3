#pragma once
// Online workers that outlived their owner: an exchange was still running
// when the owner stopped waiting for it. Each ends by its own time-outs.
// The process must not run its static destructors (Poco's among them) under
// a live worker, so the first adoption registers an exit handler that joins
// them before any destructor of an object made before that moment runs.
#include <chrono>
#include <memory>
#include <thread>

namespace online {

class OnlineService;

// The exit handler's wait; a worker still running after it ends the process
// at once, without running destructors under it.
inline constexpr std::chrono::milliseconds kExitJoinLimit{30000};

void adoptDetachedWorker(std::shared_ptr<OnlineService> service, std::thread worker);

// Joins every adopted worker that stops within `timeout`; true when none is
// left running.
bool joinDetachedWorkers(std::chrono::milliseconds timeout);

// Adopted workers not joined yet.
std::size_t detachedWorkerCount();

} // namespace online
