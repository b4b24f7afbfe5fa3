#pragma once
// Serves a simulated pedal to any number of clients over a Unix socket or
// loopback TCP (the protocol and addresses of platform/hid/SimWire.h). One thread accepts, one thread
// serves each connection; stop() or destruction ends and joins them all.
#include "platform/hid/SimWire.h"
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
    // The address clients use (after start, a TCP port chosen as 0 is the
    // port picked).
    const std::string& socketPath() const { return m_socketPath; }

private:
    void acceptLoop();
    void serve(int fd);
    void serveSubscription(int fd);

    std::shared_ptr<SharedPedal> m_pedal;
    std::string m_socketPath;
    int m_listenFd = -1;
    bool m_unixPath = false; // a socket file to remove at the end
    platform::simwire::Canceller m_stop;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::mutex m_connectionsMutex;
    std::list<std::thread> m_connections;
};

// Sends one control command to a running server; returns its answer.
bool sendPedalControl(const std::string& socketPath, const std::string& command, std::string& answer);

} // namespace sim
