#pragma once
// Serves a simulated pedal to any number of clients over a Unix socket
// (the protocol of platform/hid/SimWire.h). One thread accepts, one thread
// serves each connection; stop() or destruction ends and joins them all.
#include "sim/pedal/SharedPedal.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

class PedalServer {
public:
    PedalServer(std::shared_ptr<SharedPedal> pedal, std::string socketPath);
    ~PedalServer();

    bool start(); // false when the socket cannot be created
    void stop();
    const std::string& socketPath() const { return socketPath_; }

private:
    void acceptLoop();
    void serve(int fd);
    void serveSubscription(int fd);

    std::shared_ptr<SharedPedal> pedal_;
    std::string socketPath_;
    int listenFd_ = -1;
    int stopFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex connectionsMutex_;
    std::list<std::thread> connections_;
};

// Sends one control command to a running server; returns its answer.
bool sendPedalControl(const std::string& socketPath, const std::string& command, std::string& answer);

} // namespace sim
