#include "online/GravikProcess.h"

#include "base/MonotonicClock.h"
#include "base/Trace.h"
#include "device/ConnectionSequence.h"
#include "online/DetachedWorkers.h"
#include "online/FirmwareHandoff.h"
#include "online/ServiceSettings.h"
#include "platform/paths/AppDataFolder.h"
#include "platform/settings/SettingsStore.h"

namespace online {

namespace {

OnlineServiceSettings serviceSettings(const GravikOptions& options, const platform::SettingsStore& settings)
{
    OnlineServiceSettings s;
    s.address = options.server ? *options.server : serviceAddressFromSettings(settings);
    s.exchangeTimeout = options.exchangeTimeout;
    s.maxReplyBytes = options.maxReplyBytes;
    return s;
}

} // namespace

GravikProcess::GravikProcess(std::shared_ptr<platform::HidBus> bus, platform::SettingsStore& settings,
                             OnlineScreens& screens, GravikOptions options)
    : m_link(std::move(bus)), m_settings(settings), m_screens(screens), m_options(std::move(options)),
      m_service(std::make_shared<OnlineService>(serviceSettings(m_options, settings)))
{
    m_credentials = readStoredCredentials(m_settings);
    m_service->setCredentials(m_credentials.username, m_credentials.password);
    // The worker owns a share of the service: it never depends on this object.
    m_worker = std::thread([service = m_service] { service->run(); });
}

GravikProcess::~GravikProcess()
{
    if (m_connected)
        m_service->queueCommand(kCallCloseURL);
    m_service->queueCommand(kStopWorker);
    m_updates.clear();
    if (m_service->waitStopped(m_options.stopWait)) {
        m_worker.join();
    } else {
        // Still inside an exchange: it ends by its own time-outs, holding
        // everything it uses. It is joined before the process exits.
        base::trace("Online worker still busy; leaving it to finish\n");
        adoptDetachedWorker(m_service, std::move(m_worker));
    }
    m_helpLinks.clear();
}

void GravikProcess::handleDeviceChange()
{
    // While the updater writes the firmware the pedal is left alone: it
    // comes and goes as it switches modes, and any command from here would
    // come between the updater's pages. It is read again when the updater ends.
    if (m_handoff)
        return;
    bool connected = m_connected;
    if (m_link.probe(connected))
        settleConnection(m_connected, connected);
}

void GravikProcess::settleConnection(bool wasConnected, bool connected)
{
    m_connected = connected;
    // A pedal that left ends the session with the service; any change reads
    // the pedal or clears the page.
    if (wasConnected && !connected)
        m_service->queueCommand(kCallCloseURL);
    if (wasConnected || connected)
        connectionChanged();
}

void GravikProcess::publishDevice()
{
    DeviceSnapshot device;
    if (const auto& uid = m_link.uniqueId())
        device.uniqueId = *uid;
    const auto fw = m_link.firmwareVersion();
    device.firmware = {fw.major, fw.minor, fw.patch};
    device.productId = m_link.productId();
    m_service->setDevice(device);
}

void GravikProcess::connectionChanged()
{
    device::ConnectionReadout readout = device::runConnectionSequence(m_link, m_connected);
    showIdentity(m_screens, readout.identity, m_link.hardwareVersion(), m_link.firmwareVersion());
    if (m_connected) {
        publishDevice();
        if (readout.configurationRead)
            m_service->setConfigurationBlock(std::move(readout.configuration));
        if (readout.settingsRead)
            m_service->setUserSettingsBlock(std::move(readout.userSettings));
        m_service->queueCommand(kRunUpdateRequest);
        return;
    }
    m_screens.showPictures({}, {}, {});
    m_updates.clear();
    postProcessUpdates();
    m_helpLinks.clear();
    m_screens.showLists(m_updates, m_helpLinks);
}

void GravikProcess::poll()
{
    if (auto reply = m_service->takeReply(); reply && reply->kind == QueuedReply::kServiceReply)
        consumeReply(*reply);
    if (m_closePanelRequest) {
        m_closePanelRequest = false;
        m_screens.closeModalPanel();
    }
    if (auto status = m_service->takeStatusText())
        m_screens.showStatusText(*status);
    if (auto account = m_service->takeAccountText())
        m_screens.showAccountText(*account);
    const uint32_t idle = base::elapsedMs(m_service->lastActivityMs(), base::monotonicMs());
    if (!m_service->online() && m_connected && idle > static_cast<uint32_t>(m_options.retryInterval.count()))
        m_service->queueCommand(kRunUpdateRequest);
    // Last, so that the updater's outcome stays on the status line until
    // the next poll at least.
    if (m_handoff)
        finishFirmwareHandoff();
}

void GravikProcess::finishFirmwareHandoff()
{
    const std::optional<bool> updated = m_handoff->finishIfEnded(m_screens);
    if (!updated)
        return;
    m_handoff.reset();
    deviceBackFromUpdate();
    // After the device's own lines, so that reading it does not wipe this.
    m_screens.showStatusText(*updated ? firmware_messages::kUpdateSucceeded : firmware_messages::kUpdateFailed);
}

void GravikProcess::deviceBackFromUpdate()
{
    // The pedal went through its bootloader and may run new firmware: it is
    // read afresh, whatever it looked like before.
    m_link.closeDevice();
    bool connected = false;
    m_link.probe(connected);
    settleConnection(m_connected, connected);
}

void GravikProcess::consumeReply(QueuedReply& queued)
{
    ServiceReply& reply = queued.reply;
    m_screens.showPictures(bitmapView(reply.model), bitmapView(reply.model.logo), bitmapView(reply.status));
    m_updates = std::move(reply.updates);
    postProcessUpdates();
    m_helpLinks = std::move(reply.helpLinks);
    m_screens.showLists(m_updates, m_helpLinks);
}

void GravikProcess::postProcessUpdates()
{
    m_screens.clearUpdateViews();
    for (size_t i = 0; i < m_updates.size();) {
        CQuorvaneUpdate& update = *m_updates[i];
        if (!update.hasContent()) {
            m_updates.erase(m_updates.begin() + static_cast<long>(i));
        } else if (update.mandatory) {
            applyOneUpdate(update); // removed whatever the result
            m_updates.erase(m_updates.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    m_screens.showUpdateList(m_updates);
}

void GravikProcess::setCredentials(const std::string& username, const std::string& password)
{
    m_credentials = {username, password};
    m_service->setCredentials(username, password);
}

void GravikProcess::storeCredentials(const std::string& username, const std::string& password)
{
    online::storeCredentials(m_settings, username, password);
}

void GravikProcess::deleteStoredCredentials()
{
    online::deleteStoredCredentials(m_settings);
}

void GravikProcess::signIn(const std::string& typedUsername, const std::string& typedPassword, bool remember)
{
    // What is sent is what is stored, so a remembered login signs in again
    // after a restart exactly as it did when typed.
    const std::string username = typedUsername.substr(0, kMaxCredentialLength);
    const std::string password = typedPassword.substr(0, kMaxCredentialLength);
    setCredentials(username, password);
    if (remember)
        storeCredentials(username, password);
    else
        deleteStoredCredentials();
    m_closePanelRequest = true;
    requestIfConnected();
}

void GravikProcess::requestIfConnected()
{
    if (m_connected)
        m_service->queueCommand(kRunUpdateRequest);
}

std::string GravikProcess::takeStatusText()
{
    return m_service->takeStatusText().value_or("");
}

std::string GravikProcess::takeAccountText()
{
    return m_service->takeAccountText().value_or("");
}

bool GravikProcess::applyUpdate(uint32_t index)
{
    if (index == kApplyAll) {
        if (m_updates.empty())
            return false;
        bool all = true;
        for (auto& update : m_updates)
            all = applyOneUpdate(*update) && all;
        return all;
    }
    if (index >= m_updates.size())
        return false;
    return applyOneUpdate(*m_updates[index]);
}

bool GravikProcess::applyOneUpdate(CQuorvaneUpdate& update)
{
    const bool succeeded = applyByKind(update);
    m_screens.updateApplied(update, succeeded);
    return succeeded;
}

bool GravikProcess::applyByKind(CQuorvaneUpdate& update)
{
    // The pedal belongs to a running updater until it ends.
    if (m_handoff)
        return false;
    switch (update.kind()) {
    case UpdateKind::Firmware: {
        std::optional<std::string> folder = m_options.dataFolder;
        if (!folder)
            folder = platform::applicationDataFolder();
        if (m_options.waitForUpdater)
            return runFirmwareHandoff(update.bytes, m_link, m_settings, m_screens, folder, m_options.updater);
        m_handoff = FirmwareHandoff::start(update.bytes, m_link, m_settings, m_screens, folder, m_options.updater);
        if (!m_handoff)
            return false;
        m_screens.showStatusText(firmware_messages::kUpdaterRunning);
        return true;
    }
    case UpdateKind::Config: {
        const Bytes payload = update.bytes;
        const bool written = m_link.writeConfiguration(m_connected, payload);
        m_service->setConfigurationBlock(m_link.readConfiguration(m_connected));
        return written;
    }
    case UpdateKind::TempoMap: {
        const Bytes payload = update.bytes;
        return m_link.writeTempoMap(m_connected, payload);
    }
    case UpdateKind::Notice:
        return false;
    }
    return false;
}

} // namespace online
