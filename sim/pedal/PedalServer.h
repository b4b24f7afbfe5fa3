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
    const std::string& socketPath() const { return m_socketPath; }

private:
    void acceptLoop();
    void serve(int fd);
    void serveSubscription(int fd);

    std::shared_ptr<SharedPedal> m_pedal;
    std::string m_socketPath;
    int m_listenFd = -1;
    int m_stopFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::mutex m_connectionsMutex;
    std::list<std::thread> m_connections;
};

// Sends one control command to a running server; returns its answer.
bool sendPedalControl(const std::string& socketPath, const std::string& command, std::string& answer);

} // namespace sim
