#include "online/GravikProcess.h"

#include "base/MonotonicClock.h"
#include "base/Trace.h"
#include "device/ConnectionSequence.h"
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

// What a probe on the pedal thread found, for the window thread.
struct GravikProcess::ProbeResult {
    bool wasConnected = false;
    bool connected = false;
    bool changed = false;
    bool cancelled = false;
    device::ConnectionReadout readout;
    device::DeviceVersion hardware;
    device::DeviceVersion firmware;
    std::optional<device::UniqueId> uniqueId;
    uint16_t productId = 0;
    platform::HidOpenError openError;
};

GravikProcess::GravikProcess(std::shared_ptr<platform::HidBus> bus, platform::SettingsStore& settings,
                             OnlineScreens& screens, GravikOptions options)
    : m_settings(settings), m_screens(screens), m_options(std::move(options)),
      m_service(std::make_shared<OnlineService>(serviceSettings(m_options, settings))),
      m_pedal(std::move(bus), m_options.pedalResultsWaiting)
{
    m_credentials = readStoredCredentials(m_settings);
    m_service->setCredentials(m_credentials.username, m_credentials.password);
    // The worker owns a share of the service: it never depends on this object.
    m_worker = base::WorkerThread("online", [service = m_service] { service->run(); });
}

GravikProcess::~GravikProcess()
{
    // The last document goes to the close URL once more; a server that does
    // not answer keeps the worker, not the window: it is left to end by its
    // own time-outs.
    if (m_connected)
        m_service->queueCommand(kCallCloseURL);
    m_service->queueCommand(kStopWorker);
    m_updates.clear();
    m_worker.stop(m_options.stopWait);
    m_helpLinks.clear();
}

void GravikProcess::handleDeviceChange()
{
    // While the updater writes the firmware the pedal is left alone: it
    // comes and goes as it switches modes, and any command from here would
    // come between the updater's pages. It is read again when the updater ends.
    if (m_handoff || m_handoffStarting)
        return;
    if (m_pedalExchanges > 0) {
        // One probe follows whatever runs now. A read is cut short (it is
        // read again anyway); a write is left to end, so that the pedal
        // never keeps half an image because some other device came or went.
        m_probeWaiting = true;
        m_pedal.cancelRunning();
        return;
    }
    probePedal(false);
}

void GravikProcess::probePedal(bool reopen)
{
    auto result = std::make_shared<ProbeResult>();
    submitToPedal(
        pedal_messages::kReading, device::PedalThread::Cut::Allowed,
        [result, side = m_pedalSide, reopen](device::HidDeviceLink& link) {
            if (reopen)
                link.closeDevice();
            result->wasConnected = side->connected;
            bool connected = reopen ? false : side->connected;
            result->changed = link.probe(connected) || reopen;
            result->connected = connected;
            if (result->changed && (result->wasConnected || connected))
                result->readout = device::runConnectionSequence(link, connected);
            result->cancelled = link.cancelled();
            // A read cut short leaves the pedal as unknown: the next probe
            // reads it whole.
            side->connected = result->cancelled ? false : connected;
            if (result->cancelled)
                link.closeDevice();
            result->hardware = link.hardwareVersion();
            result->firmware = link.firmwareVersion();
            result->uniqueId = link.uniqueId();
            result->productId = link.productId();
            result->openError = link.openError();
        },
        [this, result] { settleProbe(*result); });
}

void GravikProcess::settleProbe(const ProbeResult& result)
{
    // A probe cut short by a newer device change says nothing: the probe
    // that follows it settles the state.
    if (result.cancelled && m_probeWaiting)
        return;
    const bool wasConnected = m_connected;
    m_connected = result.connected;
    if (!result.changed && wasConnected == m_connected)
        return;
    // A pedal this user may not open has told nothing to ask the service
    // about: no request goes out for it, neither now nor by a retry or a
    // sign-in, until a probe opens it.
    m_refusal.reset();
    if (m_connected && result.readout.identity == device::IdentityRefresh::NotPermitted)
        m_refusal = result.openError;
    // A pedal that left ends the session with the service; any change reads
    // the pedal or clears the page.
    if (wasConnected && !m_connected)
        m_service->queueCommand(kCallCloseURL);
    if (!wasConnected && !m_connected)
        return;
    showIdentity(m_screens, result.readout.identity, result.hardware, result.firmware);
    if (m_connected && !m_refusal) {
        DeviceSnapshot device;
        if (result.uniqueId)
            device.uniqueId = *result.uniqueId;
        device.firmware = {result.firmware.major, result.firmware.minor, result.firmware.patch};
        device.productId = result.productId;
        m_service->setDevice(device);
        if (result.readout.configurationRead)
            m_service->setConfigurationBlock(result.readout.configuration);
        if (result.readout.settingsRead)
            m_service->setUserSettingsBlock(result.readout.userSettings);
        m_service->queueCommand(kRunUpdateRequest);
        return;
    }
    if (m_connected)
        return;
    m_screens.showPictures({}, {}, {});
    m_updates.clear();
    postProcessUpdates();
    m_helpLinks.clear();
    m_screens.showLists(m_updates, m_helpLinks);
}

void GravikProcess::submitToPedal(const char* busyText, device::PedalThread::Cut cut,
                                  device::PedalThread::Exchange exchange, device::PedalThread::Completion completion)
{
    ++m_pedalExchanges;
    m_screens.showPedalBusy(busyText);
    m_pedal.submit(
        std::move(exchange),
        [this, completion = std::move(completion)] {
            completion();
            pedalExchangeEnded();
        },
        cut);
}

void GravikProcess::pedalExchangeEnded()
{
    if (--m_pedalExchanges > 0)
        return;
    m_screens.showPedalBusy({});
    if (m_probeWaiting) {
        m_probeWaiting = false;
        handleDeviceChange();
    }
}

void GravikProcess::deliverPedalResults()
{
    m_pedal.deliverFinished();
}

bool GravikProcess::finishPedalWork(std::chrono::milliseconds timeout)
{
    return m_pedal.finishAll(timeout);
}

void GravikProcess::poll()
{
    deliverPedalResults();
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
    if (!m_service->online() && connectedForRequests() && idle > static_cast<uint32_t>(m_options.retryInterval.count()))
        m_service->queueCommand(kRunUpdateRequest);
    // Last, so that the updater's outcome stays on the status line until
    // the next poll at least.
    if (m_handoff)
        finishFirmwareHandoff();
}

bool GravikProcess::pollHasWork() const
{
    return m_closePanelRequest || m_handoff || m_handoffStarting || m_pedalExchanges > 0 ||
           m_service->queuedCommands() > 0 || m_service->resultsWaiting() ||
           (!m_service->online() && connectedForRequests());
}

void GravikProcess::finishFirmwareHandoff()
{
    const std::optional<bool> updated = m_handoff->finishIfEnded(m_screens);
    if (!updated)
        return;
    m_handoff.reset();
    // The pedal went through its bootloader and may run new firmware: it is
    // read afresh, whatever it looked like before.
    probePedal(true);
    // After the device's own lines, so that reading it does not wipe this.
    m_screens.showStatusText(*updated ? firmware_messages::kUpdateSucceeded : firmware_messages::kUpdateFailed);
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
    UpdateList mandatory;
    for (size_t i = 0; i < m_updates.size();) {
        std::shared_ptr<CQuorvaneUpdate>& update = m_updates[i];
        if (!update->hasContent()) {
            m_updates.erase(m_updates.begin() + static_cast<long>(i));
        } else if (update->mandatory) {
            // Applied whatever the result, and never listed.
            mandatory.push_back(std::move(update));
            m_updates.erase(m_updates.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    m_screens.showUpdateList(m_updates);
    // After the list is settled: applying may show a box.
    applyUpdates(mandatory);
}

void GravikProcess::setCredentials(const std::string& username, const std::string& password)
{
    m_credentials = {username, password};
    m_service->setCredentials(username, password);
}

void GravikProcess::storeCredentials(const std::string& username, const std::string& password)
{
    if (const std::string error = online::storeCredentials(m_settings, username, password); !error.empty())
        m_screens.showStatusText(std::string(settings_messages::kSignInNotRemembered) + error);
}

void GravikProcess::deleteStoredCredentials()
{
    if (const std::string error = online::deleteStoredCredentials(m_settings); !error.empty())
        m_screens.showStatusText(std::string(settings_messages::kSignInNotForgotten) + error);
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
    if (connectedForRequests())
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
        applyUpdates(m_updates);
        return true;
    }
    if (index >= m_updates.size())
        return false;
    applyUpdates({m_updates[index]});
    return true;
}

void GravikProcess::applyUpdates(const UpdateList& chosen)
{
    // A copy: applying may replace the list the entries came from.
    const UpdateList entries = chosen;
    for (const auto& update : entries)
        applyOneUpdate(update);
}

void GravikProcess::reportApplied(const CQuorvaneUpdate& update, bool succeeded)
{
    m_screens.updateApplied(update, succeeded);
}

void GravikProcess::applyOneUpdate(std::shared_ptr<CQuorvaneUpdate> update)
{
    // The pedal belongs to a running updater until it ends.
    if (m_handoff || m_handoffStarting) {
        reportApplied(*update, false);
        return;
    }
    switch (update->kind()) {
    case UpdateKind::Firmware:
        applyFirmware(update);
        return;
    case UpdateKind::Config: {
        auto written = std::make_shared<bool>(false);
        auto readBack = std::make_shared<Bytes>();
        submitToPedal(
            pedal_messages::kWritingConfiguration, device::PedalThread::Cut::Never,
            [update, written, readBack, side = m_pedalSide](device::HidDeviceLink& link) {
                *written = link.writeConfiguration(side->connected, update->bytes);
                *readBack = link.readConfiguration(side->connected);
            },
            [this, update, written, readBack] {
                m_service->setConfigurationBlock(*readBack);
                if (!*written)
                    m_screens.showStatusText(pedal_messages::kConfigurationIncomplete);
                reportApplied(*update, *written);
            });
        return;
    }
    case UpdateKind::TempoMap: {
        auto written = std::make_shared<bool>(false);
        submitToPedal(
            pedal_messages::kWritingTempoMap, device::PedalThread::Cut::Never,
            [update, written, side = m_pedalSide](device::HidDeviceLink& link) {
                *written = link.writeTempoMap(side->connected, update->bytes);
            },
            [this, update, written] {
                if (!*written)
                    m_screens.showStatusText(pedal_messages::kTempoMapIncomplete);
                reportApplied(*update, *written);
            });
        return;
    }
    case UpdateKind::Notice:
        reportApplied(*update, false);
        return;
    }
}

void GravikProcess::applyFirmware(const std::shared_ptr<CQuorvaneUpdate>& update)
{
    std::optional<std::string> folder = m_options.dataFolder;
    if (!folder)
        folder = platform::applicationDataFolder();
    const std::optional<PreparedHandoff> prepared =
        prepareHandoff(update->bytes, m_settings, m_screens, folder, m_options.updater);
    if (!prepared) {
        reportApplied(*update, false);
        return;
    }
    m_handoffStarting = true;
    auto handedOver = std::make_shared<bool>(false);
    submitToPedal(
        pedal_messages::kSwitchingToUpdateMode, device::PedalThread::Cut::Never,
        [handedOver, side = m_pedalSide](device::HidDeviceLink& link) {
            *handedOver = handPedalToUpdater(link);
            // The updater has the pedal now; it is read afresh afterwards.
            side->connected = false;
        },
        [this, update, handedOver, prepared = *prepared] {
            m_handoffStarting = false;
            if (!*handedOver) {
                abandonHandoff(prepared, m_screens, firmware_messages::kUpdateModeFailed);
                reportApplied(*update, false);
                probePedal(true);
                return;
            }
            if (m_options.waitForUpdater) {
                const bool updated = runPreparedHandoff(prepared, m_screens, m_options.updater);
                reportApplied(*update, updated);
                probePedal(true);
                return;
            }
            m_handoff = FirmwareHandoff::start(prepared, m_screens);
            reportApplied(*update, m_handoff != nullptr);
            if (!m_handoff) {
                probePedal(true);
                return;
            }
            m_screens.showStatusText(firmware_messages::kUpdaterRunning);
        });
}

} // namespace online
