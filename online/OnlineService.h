#pragma once

#include "online/CHttpComms.h"
#include "online/CJsonQuorvane.h"
#include "online/HexText.h"
#include "online/ServiceReply.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace online {

enum OnlineCommand : uint32_t {
    kStopWorker = 0,
    kRunUpdateRequest = 1,
    kCallCloseURL = 2,
};

// Status texts of the online service.
namespace online_status {
inline constexpr const char* kConnecting = "Connecting to network...";
inline constexpr const char* kUnreachable = "Unable to connect to server.";
inline constexpr const char* kConnected = "Connected to network";
inline constexpr const char* kReplyTooLarge = "The server's reply is too large to read.";
} // namespace online_status

// The device values a request describes, copied from the device link on
// the window thread.
struct DeviceSnapshot {
    std::array<uint8_t, 12> uniqueId{};
    std::array<uint8_t, 3> firmware{255, 255, 255};
    uint16_t productId = 0x8002;
};

struct OnlineServiceSettings {
    ServiceAddress address;
    std::chrono::milliseconds exchangeTimeout = CHttpComms::kDefaultTimeout;
    size_t maxReplyBytes = CHttpComms::kDefaultMaxReplyBytes;
};

// Everything the online worker thread touches. The worker shares ownership,
// so a worker still inside an exchange when its owner goes keeps all it
// uses alive and ends on its own.
//
// Two locks, never held together and never across an exchange: the data lock
// (commands, replies, credentials, device blocks and values) and the text
// lock (status and account texts).
// Workers inside run() in this process, for checks at exit.
int runningWorkers();

class OnlineService {
public:
    explicit OnlineService(OnlineServiceSettings settings);

    // The worker loop; returns after a stop command.
    void run();

    // --- any thread ---
    // Appends the command unless the same one is queued or running.
    void queueCommand(uint32_t command);
    std::optional<QueuedReply> takeReply();
    void setCredentials(const std::string& username, const std::string& password);
    void setConfigurationBlock(Bytes block);
    void setUserSettingsBlock(Bytes block);
    void setDevice(const DeviceSnapshot& device);
    // The text and true when it changed since the last take.
    std::optional<std::string> takeStatusText();
    std::optional<std::string> takeAccountText();
    // A reply or a changed text waits to be taken.
    bool resultsWaiting();
    bool online() const { return m_online.load(); }
    uint32_t lastActivityMs() const { return m_lastActivity.load(); }
    // Waits until the worker has returned from run().
    bool waitStopped(std::chrono::milliseconds timeout);
    // Waits until no command is queued or running.
    bool waitIdle(std::chrono::milliseconds timeout);
    size_t queuedCommands();
    Bytes configurationBlock();

private:
    void runUpdateRequest();
    void callCloseURL();
    void setStatus(const std::string& text);
    bool exchange(CHttpComms& comms, const std::string& body, std::string& reply);

    const OnlineServiceSettings m_settings;

    std::mutex m_dataLock;
    std::condition_variable m_dataChanged;
    std::deque<uint32_t> m_commands;
    std::deque<QueuedReply> m_replies;
    std::string m_username, m_password;
    Bytes m_configurationBlock, m_userSettingsBlock;
    DeviceSnapshot m_device;
    bool m_stopped = false;

    std::mutex m_textLock;
    std::string m_statusText, m_accountText;
    bool m_statusChanged = false, m_accountChanged = false;

    std::atomic<bool> m_online{false};
    std::atomic<uint32_t> m_lastActivity;

    // Worker thread only.
    CJsonQuorvane m_request;
    std::string m_requestURL = kDefaultRequestPath;
    std::string m_closeURL;
};

} // namespace online
