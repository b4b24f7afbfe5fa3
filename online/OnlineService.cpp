/*
 * Runs online requests on a worker thread. Other threads queue commands and set inputs, and run()
 * takes the commands in order. Results come back as queued replies and as the status and account
 * texts, which callers poll with takeReply, takeStatusText and takeAccountText. m_dataLock guards
 * the commands, replies, inputs and stop flag, and m_dataChanged signals each change to them.
 * m_textLock guards only the two texts.
 */
#include "online/OnlineService.h"

#include "base/MonotonicClock.h"
#include "base/Trace.h"

#include <algorithm>
#include <new>
#include <optional>

namespace online {

OnlineService::OnlineService(OnlineServiceSettings settings)
    : m_settings(std::move(settings)), m_lastActivity(base::monotonicMs())
{}

namespace {
// Counts run() loops in progress across all services. The Leaving guard removes each one when run
// returns.
std::atomic<int> gRunningWorkers{0};
} // namespace

int runningWorkers()
{
    return gRunningWorkers.load();
}

void OnlineService::run()
{
    ++gRunningWorkers;
    struct Leaving {
        ~Leaving() { --gRunningWorkers; }
    } leaving;
    for (;;) {
        uint32_t command;
        {
            // Every queued command wakes the worker, so an idle worker sleeps
            // until there is one instead of looking every 50 ms.
            std::unique_lock lock(m_dataLock);
            m_dataChanged.wait(lock, [this] { return !m_commands.empty(); });
            // Because the running command stays queued, waitIdle returns only after it has
            // finished.
            command = m_commands.front(); // stays queued while it runs
        }
        try {
            // kStopWorker runs nothing here. It is popped like any other command, after every
            // command queued before it, and then ends the loop.
            if (command == kRunUpdateRequest)
                runUpdateRequest();
            else if (command == kCallCloseURL)
                callCloseURL();
        } catch (const std::exception& e) {
            base::trace("Exception: %s\n", e.what());
        } catch (...) {
            base::trace("Exception: unknown\n");
        }
        m_lastActivity = base::monotonicMs();
        {
            std::lock_guard lock(m_dataLock);
            m_commands.pop_front();
            if (command == kStopWorker)
                m_stopped = true;
        }
        // Wakes waitIdle and waitStopped as well as the worker itself.
        m_dataChanged.notify_all();
        if (command == kStopWorker)
            return;
    }
}

void OnlineService::queueCommand(uint32_t command)
{
    {
        std::lock_guard lock(m_dataLock);
        // A command already in the queue, the running one included, is not queued a second time.
        if (std::find(m_commands.begin(), m_commands.end(), command) != m_commands.end())
            return;
        m_commands.push_back(command);
    }
    m_dataChanged.notify_all();
}

std::optional<QueuedReply> OnlineService::takeReply()
{
    std::lock_guard lock(m_dataLock);
    if (m_replies.empty())
        return std::nullopt;
    QueuedReply reply = std::move(m_replies.front());
    m_replies.pop_front();
    return reply;
}

void OnlineService::setCredentials(const std::string& username, const std::string& password)
{
    std::lock_guard lock(m_dataLock);
    m_username = username;
    m_password = password;
}

void OnlineService::setConfigurationBlock(Bytes block)
{
    std::lock_guard lock(m_dataLock);
    m_configurationBlock = std::move(block);
}

void OnlineService::setUserSettingsBlock(Bytes block)
{
    std::lock_guard lock(m_dataLock);
    m_userSettingsBlock = std::move(block);
}

Bytes OnlineService::configurationBlock()
{
    std::lock_guard lock(m_dataLock);
    return m_configurationBlock;
}

void OnlineService::setDevice(const DeviceSnapshot& device)
{
    std::lock_guard lock(m_dataLock);
    m_device = device;
}

std::optional<std::string> OnlineService::takeStatusText()
{
    std::lock_guard lock(m_textLock);
    if (!m_statusChanged)
        return std::nullopt;
    m_statusChanged = false;
    return m_statusText;
}

std::optional<std::string> OnlineService::takeAccountText()
{
    std::lock_guard lock(m_textLock);
    if (!m_accountChanged)
        return std::nullopt;
    m_accountChanged = false;
    return m_accountText;
}

// Takes the two locks one after the other and never holds both at once.
bool OnlineService::resultsWaiting()
{
    {
        std::lock_guard lock(m_dataLock);
        if (!m_replies.empty())
            return true;
    }
    std::lock_guard lock(m_textLock);
    return m_statusChanged || m_accountChanged;
}

bool OnlineService::waitStopped(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_dataLock);
    return m_dataChanged.wait_for(lock, timeout, [&] { return m_stopped; });
}

bool OnlineService::waitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_dataLock);
    return m_dataChanged.wait_for(lock, timeout, [&] { return m_commands.empty(); });
}

size_t OnlineService::queuedCommands()
{
    std::lock_guard lock(m_dataLock);
    return m_commands.size();
}

void OnlineService::setStatus(const std::string& text)
{
    std::lock_guard lock(m_textLock);
    m_statusText = text;
    m_statusChanged = true;
}

// Each exchange uses the configured timeout and reply byte cap.
bool OnlineService::exchange(CHttpComms& comms, const std::string& body, std::string& reply)
{
    comms.timeout = m_settings.exchangeTimeout;
    comms.maxReplyBytes = m_settings.maxReplyBytes;
    return comms.exchange(body, reply);
}

void OnlineService::runUpdateRequest()
{
    std::string username, password, config, settings;
    DeviceSnapshot device;
    {
        std::lock_guard lock(m_dataLock);
        username = m_username;
        password = m_password;
        config = hexEncode(m_configurationBlock);
        settings = hexEncode(m_userSettingsBlock);
        device = m_device;
    }
    m_request.username = username;
    m_request.password = password;
    m_request.config = config;
    m_request.userSettings = settings;
    m_request.UDID = hexEncode(device.uniqueId.data(), device.uniqueId.size());
    m_request.version = hexEncode(device.firmware.data(), device.firmware.size());
    // productId is sent high byte first: 0x1234 gives the bytes 0x12, 0x34.
    const uint8_t model[2] = {static_cast<uint8_t>(device.productId >> 8), static_cast<uint8_t>(device.productId)};
    m_request.modelID = hexEncode(model, 2);
    std::string document;
    m_request.writeText(document);
    base::trace("%s", document.c_str());

    CHttpComms comms(m_settings.address);
    comms.path = m_requestURL.empty() ? kDefaultRequestPath : m_requestURL;
    setStatus(online_status::kConnecting);

    // One attempt is the exchange and the reading of its reply: a reply
    // over its memory budget fails the attempt as a failed exchange does.
    // The URL texts change only with a reply that was read.
    QueuedReply queued;
    std::string requestURL = m_requestURL;
    std::string closeURL = m_closeURL;
    bool tooLarge = false;
    // Answers nullopt for a failed exchange, for a reply over budget, or for an allocation failure
    // while reading. In those cases tooLarge tells a size failure from any other. Otherwise it
    // answers the reader's fault. The URL copies restart from the members on each attempt, so a
    // discarded attempt leaves no change.
    auto attempt = [&]() -> std::optional<ReplyFault> {
        std::string replyText;
        if (!exchange(comms, document, replyText)) {
            tooLarge = comms.lastFailure() == CHttpComms::Failure::TooLarge;
            return std::nullopt;
        }
        queued = QueuedReply{};
        requestURL = m_requestURL;
        closeURL = m_closeURL;
        try {
            const ReplyFault fault = readReply(replyText, queued.reply, requestURL, closeURL).fault;
            tooLarge = fault == ReplyFault::OverBudget;
            return fault == ReplyFault::OverBudget ? std::nullopt : std::optional(fault);
        } catch (const std::bad_alloc&) {
            queued = QueuedReply{};
            tooLarge = true;
            return std::nullopt;
        }
    };
    std::optional<ReplyFault> read = attempt();
    // A failed first attempt is repeated once on the default path, which differs from the first
    // only when an earlier reply stored a request URL.
    if (!read) {
        comms.path = kDefaultRequestPath;
        read = attempt();
    }
    if (!read) {
        setStatus(tooLarge ? online_status::kReplyTooLarge : online_status::kUnreachable);
        m_online = false;
        return;
    }
    m_online = true;
    // A reply that is not JSON counts as online, but it queues nothing, keeps the URL texts and
    // leaves the status at connecting.
    if (*read == ReplyFault::NotJson)
        return;
    m_requestURL = std::move(requestURL);
    m_closeURL = std::move(closeURL);
    // Copied before the reply is moved into the queue.
    const std::string statusMessage = queued.reply.status.message;
    {
        std::lock_guard lock(m_dataLock);
        m_replies.push_back(std::move(queued));
    }
    {
        std::lock_guard lock(m_textLock);
        m_accountText = username;
        m_accountChanged = true;
    }
    // The reply's own status message takes precedence over the plain connected text.
    setStatus(statusMessage.empty() ? online_status::kConnected : statusMessage);
}

void OnlineService::callCloseURL()
{
    // Acts only after a reply has named a close URL. It resends the request text built by the last
    // runUpdateRequest and ignores both the reply and any failure.
    if (m_closeURL.empty())
        return;
    base::trace("\n~~~~~~~~~ Close URL called ~~~~~~~~~~~~\n");
    CHttpComms comms(m_settings.address);
    comms.path = m_closeURL;
    std::string document, ignored;
    m_request.writeText(document);
    exchange(comms, document, ignored);
}

} // namespace online
