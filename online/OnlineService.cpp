#include "online/OnlineService.h"

#include "online/Diagnostics.h"

#include <algorithm>
#include <new>

OnlineService::OnlineService(OnlineServiceSettings settings)
    : settings_(std::move(settings)), lastActivity_(nowMs()) {}

uint32_t OnlineService::nowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void OnlineService::run() {
    for (;;) {
        uint32_t command;
        {
            std::unique_lock lock(dataLock_);
            if (commands_.empty()) {
                dataChanged_.wait_for(lock, std::chrono::milliseconds(50));
                continue;
            }
            command = commands_.front();  // stays queued while it runs
        }
        try {
            if (command == kRunUpdateRequest) runUpdateRequest();
            else if (command == kCallCloseURL) callCloseURL();
        } catch (const std::exception& e) {
            onlineTrace("Exception: %s\n", e.what());
        } catch (...) {
            onlineTrace("Exception: unknown\n");
        }
        lastActivity_ = nowMs();
        {
            std::lock_guard lock(dataLock_);
            commands_.pop_front();
            if (command == kStopWorker) stopped_ = true;
        }
        dataChanged_.notify_all();
        if (command == kStopWorker) return;
    }
}

void OnlineService::queueCommand(uint32_t command) {
    {
        std::lock_guard lock(dataLock_);
        if (std::find(commands_.begin(), commands_.end(), command) != commands_.end()) return;
        commands_.push_back(command);
    }
    dataChanged_.notify_all();
}

std::optional<QueuedReply> OnlineService::takeReply() {
    std::lock_guard lock(dataLock_);
    if (replies_.empty()) return std::nullopt;
    QueuedReply reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
}

void OnlineService::setCredentials(const std::string& username, const std::string& password) {
    std::lock_guard lock(dataLock_);
    username_ = username;
    password_ = password;
}

void OnlineService::setConfigurationBlock(Bytes block) {
    std::lock_guard lock(dataLock_);
    configurationBlock_ = std::move(block);
}

void OnlineService::setUserSettingsBlock(Bytes block) {
    std::lock_guard lock(dataLock_);
    userSettingsBlock_ = std::move(block);
}

Bytes OnlineService::configurationBlock() {
    std::lock_guard lock(dataLock_);
    return configurationBlock_;
}

void OnlineService::setDevice(const DeviceSnapshot& device) {
    std::lock_guard lock(dataLock_);
    device_ = device;
}

std::optional<std::string> OnlineService::takeStatusText() {
    std::lock_guard lock(textLock_);
    if (!statusChanged_) return std::nullopt;
    statusChanged_ = false;
    return statusText_;
}

std::optional<std::string> OnlineService::takeAccountText() {
    std::lock_guard lock(textLock_);
    if (!accountChanged_) return std::nullopt;
    accountChanged_ = false;
    return accountText_;
}

bool OnlineService::waitStopped(std::chrono::milliseconds timeout) {
    std::unique_lock lock(dataLock_);
    return dataChanged_.wait_for(lock, timeout, [&] { return stopped_; });
}

bool OnlineService::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(dataLock_);
    return dataChanged_.wait_for(lock, timeout, [&] { return commands_.empty(); });
}

size_t OnlineService::queuedCommands() {
    std::lock_guard lock(dataLock_);
    return commands_.size();
}

void OnlineService::setStatus(const std::string& text) {
    std::lock_guard lock(textLock_);
    statusText_ = text;
    statusChanged_ = true;
}

bool OnlineService::exchange(CHttpComms& comms, const std::string& body, std::string& reply) {
    comms.timeout = settings_.exchangeTimeout;
    comms.maxReplyBytes = settings_.maxReplyBytes;
    return comms.exchange(body, reply);
}

void OnlineService::runUpdateRequest() {
    std::string username, password, config, settings;
    DeviceSnapshot device;
    {
        std::lock_guard lock(dataLock_);
        username = username_;
        password = password_;
        config = hexEncode(configurationBlock_);
        settings = hexEncode(userSettingsBlock_);
        device = device_;
    }
    request_.username = username;
    request_.password = password;
    request_.config = config;
    request_.userSettings = settings;
    request_.UDID = hexEncode(device.uniqueId.data(), device.uniqueId.size());
    request_.version = hexEncode(device.firmware.data(), device.firmware.size());
    const uint8_t model[2] = {static_cast<uint8_t>(device.productId >> 8), static_cast<uint8_t>(device.productId)};
    request_.modelID = hexEncode(model, 2);
    std::string document;
    request_.writeText(document);
    onlineTrace("%s", document.c_str());

    CHttpComms comms(settings_.address);
    comms.path = requestURL_.empty() ? kDefaultRequestPath : requestURL_;
    setStatus(online_status::kConnecting);

    std::string replyText;
    bool ok = exchange(comms, document, replyText);
    if (!ok && comms.lastFailure() == CHttpComms::Failure::TooLarge) {
        // The server is there but its reply cannot be taken; asking again
        // would only fetch the same.
        online_ = true;
        setStatus(online_status::kReplyTooLarge);
        return;
    }
    if (!ok) {
        comms.path = kDefaultRequestPath;
        ok = exchange(comms, document, replyText);
    }
    if (!ok) {
        setStatus(comms.lastFailure() == CHttpComms::Failure::TooLarge ? online_status::kReplyTooLarge
                                                                       : online_status::kUnreachable);
        online_ = false;
        return;
    }
    online_ = true;

    QueuedReply queued;
    try {
        if (!readReply(replyText, queued.reply, requestURL_, closeURL_)) return;
    } catch (const std::bad_alloc&) {
        setStatus(online_status::kReplyTooLarge);
        return;
    }
    const std::string statusMessage = queued.reply.status.message;
    {
        std::lock_guard lock(dataLock_);
        replies_.push_back(std::move(queued));
    }
    {
        std::lock_guard lock(textLock_);
        accountText_ = username;
        accountChanged_ = true;
    }
    setStatus(statusMessage.empty() ? online_status::kConnected : statusMessage);
}

void OnlineService::callCloseURL() {
    if (closeURL_.empty()) return;
    onlineTrace("/n~~~~~~~~~ Close URL called ~~~~~~~~~~~~");
    CHttpComms comms(settings_.address);
    comms.path = closeURL_;
    std::string document, ignored;
    request_.writeText(document);
    exchange(comms, document, ignored);
}
