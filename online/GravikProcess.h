#pragma once

#include "base/WorkerThread.h"
#include "device/HidDeviceLink.h"
#include "device/PedalThread.h"
#include "framework/CVSProcess.h"
#include "online/FirmwareHandoff.h"
#include "online/OnlineScreens.h"
#include "online/OnlineService.h"
#include "online/StoredCredentials.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class HidBus;
class SettingsStore;
} // namespace platform

namespace online {

struct GravikOptions {
    // The update server; by default the settings' "UpdateServer" or the
    // built-in address.
    std::optional<ServiceAddress> server;
    // While offline with a device, a new request after this long.
    std::chrono::milliseconds retryInterval{10000};
    // Per network operation of one exchange.
    std::chrono::milliseconds exchangeTimeout = CHttpComms::kDefaultTimeout;
    size_t maxReplyBytes = CHttpComms::kDefaultMaxReplyBytes;
    // How long destruction waits for the worker (its close-URL call) before
    // leaving it to end on its own.
    std::chrono::milliseconds stopWait{300};
    // Folder of the temporary firmware file; by default the user's
    // application-data folder.
    std::optional<std::string> dataFolder;
    // A firmware update waits for the updater program. A window sets this
    // to false: the updater then runs beside it, its end is taken up by
    // poll(), and the status line says what is going on meanwhile.
    bool waitForUpdater = true;
    // Where the updater program is found when the settings name none, and
    // how the blocking form runs it.
    UpdaterLaunch updater;
    // Called on the pedal thread when an exchange has ended and its result
    // waits for deliverPedalResults. A window posts that call to its thread;
    // without it the results are taken at the next poll or by
    // finishPedalWork.
    std::function<void()> pedalResultsWaiting;
};

namespace pedal_messages {
inline constexpr const char* kReading = "Reading the pedal...";
inline constexpr const char* kWritingConfiguration = "Writing the configuration...";
inline constexpr const char* kWritingTempoMap = "Writing the tempo map...";
inline constexpr const char* kSwitchingToUpdateMode = "Switching the pedal to firmware update mode...";
// After a write that did not end well: the pedal may hold part of the new
// image, and the service offers the update again when asked.
inline constexpr const char* kConfigurationIncomplete =
    "The pedal's configuration may be incomplete. Refresh to be offered the update again.";
inline constexpr const char* kTempoMapIncomplete =
    "The pedal's tempo map may be incomplete. Refresh to be offered the update again.";
} // namespace pedal_messages

namespace settings_messages {
// Followed by the store's own line (what failed and why).
inline constexpr const char* kSignInNotRemembered = "Your sign-in could not be remembered: ";
inline constexpr const char* kSignInNotForgotten = "Your remembered sign-in could not be removed: ";
} // namespace settings_messages

// Tunedeck's coordinator of the pedal, the online service and the screens.
// Its calls come from the window thread: device changes, the 500 ms poll,
// sign-in and applying updates. The pedal's exchanges run on the pedal
// thread, in order, and their results come back to the window thread
// (deliverPedalResults); the online worker runs the network exchanges.
class GravikProcess : public framework::CVSProcess {
public:
    static constexpr uint32_t kApplyAll = 0xFFFFFFFFu;

    GravikProcess(std::shared_ptr<platform::HidBus> bus, platform::SettingsStore& settings, OnlineScreens& screens,
                  GravikOptions options = {});
    ~GravikProcess() override;

    // After the editor opens and on every device-change notification: the
    // pedal is probed (and read when it changed) on the pedal thread. A read
    // in progress is cancelled and the probe follows it; a write is left to
    // end first.
    void handleDeviceChange();
    // Every 500 ms while pollHasWork().
    void poll();
    // Something for the poll to take up or wait for: a service command
    // queued or running or its results not taken, a pedal exchange, the
    // login panel to close, an updater running, or a retry due while the
    // service cannot be reached. Nothing at all while idle.
    bool pollHasWork() const;
    // Runs the window-thread half of the pedal exchanges that have ended.
    void deliverPedalResults();
    // The pedal is being read or written.
    bool pedalBusy() const { return m_pedal.busy(); }
    // For tools, which may block: waits until every pedal exchange asked for
    // so far (and those their results asked for) has ended and its result
    // was delivered. False when that took longer than `timeout`.
    bool finishPedalWork(std::chrono::milliseconds timeout);

    void setCredentials(const std::string& username, const std::string& password);
    void storeCredentials(const std::string& username, const std::string& password);
    void deleteStoredCredentials();
    // Sign-in from the login panel.
    void signIn(const std::string& username, const std::string& password, bool remember);
    void requestIfConnected();
    // The login panel closes at the next poll (its cancel button).
    void requestPanelClose() { m_closePanelRequest = true; }
    void queueCommand(uint32_t command) { m_service->queueCommand(command); }

    // The text when it changed since the last take, else empty.
    std::string takeStatusText();
    std::string takeAccountText();

    // Applies entry `index` of the update list, or every entry with kApplyAll;
    // false when there is no such entry. The pedal is written on its thread:
    // each entry's outcome reaches the screens' updateApplied (a firmware
    // entry's once its updater started; its end follows on the status line).
    // Nothing is applied while an updater runs.
    bool applyUpdate(uint32_t index);
    // Applies these entries, whatever the list holds by the time they run.
    void applyUpdates(const UpdateList& chosen);

    // Pieces of the poll, for tools that look at a reply before it is used.
    std::optional<QueuedReply> takeQueuedReply() { return m_service->takeReply(); }
    void consumeReply(QueuedReply& reply);

    const UpdateList& updates() const { return m_updates; }
    const HelpLinkList& helpLinks() const { return m_helpLinks; }
    bool deviceConnected() const { return m_connected; }
    // Set while the connected pedal may not be opened by this user: why the
    // system refused it. Such a pedal is shown, but no request is sent for it.
    const std::optional<platform::HidOpenError>& pedalRefusal() const { return m_refusal; }
    // The updater started by a firmware update is still running.
    bool updaterRunning() const { return m_handoff != nullptr; }
    bool online() const { return m_service->online(); }
    const Credentials& credentials() const { return m_credentials; }
    // Waits until the worker has nothing queued or running.
    bool waitUntilWorkerIdle(std::chrono::milliseconds timeout) { return m_service->waitIdle(timeout); }
    size_t queuedCommands() { return m_service->queuedCommands(); }
    Bytes configurationBlock() { return m_service->configurationBlock(); }

private:
    struct ProbeResult;
    // Probes on the pedal thread; with `reopen` the link is closed first
    // (the pedal went through its bootloader and is read afresh).
    void probePedal(bool reopen);
    void settleProbe(const ProbeResult& result);
    // A pedal is connected and was read: there is something to ask about.
    bool connectedForRequests() const { return m_connected && !m_refusal; }
    void finishFirmwareHandoff();
    void postProcessUpdates();
    void applyOneUpdate(std::shared_ptr<CQuorvaneUpdate> update);
    void applyFirmware(const std::shared_ptr<CQuorvaneUpdate>& update);
    void reportApplied(const CQuorvaneUpdate& update, bool succeeded);
    // Queues a pedal exchange, saying `busyText` on the status line meanwhile.
    void submitToPedal(const char* busyText, device::PedalThread::Cut cut, device::PedalThread::Exchange exchange,
                       device::PedalThread::Completion completion);
    void pedalExchangeEnded();

    // Touched only by the pedal thread's exchanges, which run one at a time.
    struct PedalSide {
        bool connected = false;
    };
    std::shared_ptr<PedalSide> m_pedalSide = std::make_shared<PedalSide>();
    platform::SettingsStore& m_settings;
    OnlineScreens& m_screens;
    GravikOptions m_options;
    bool m_connected = false;
    std::optional<platform::HidOpenError> m_refusal;
    bool m_closePanelRequest = false;
    Credentials m_credentials;
    std::shared_ptr<OnlineService> m_service;
    base::WorkerThread m_worker;
    UpdateList m_updates;
    HelpLinkList m_helpLinks;
    // The updater running beside the window; the pedal is its own until it ends.
    std::unique_ptr<FirmwareHandoff> m_handoff;
    // From the switch to update mode until the updater started or failed:
    // the pedal re-enumerates meanwhile, and is read when that ends.
    bool m_handoffStarting = false;
    // Exchanges queued or running, and whether a device change waits for them.
    int m_pedalExchanges = 0;
    bool m_probeWaiting = false;
    // Declared last: destroyed first, so no exchange outlives what it uses.
    device::PedalThread m_pedal;
};

} // namespace online
