#pragma once

#include "device/HidDeviceLink.h"
#include "framework/CVSProcess.h"
#include "online/FirmwareHandoff.h"
#include "online/OnlineScreens.h"
#include "online/OnlineService.h"
#include "online/StoredCredentials.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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
    // How long destruction waits for the worker before leaving it to end
    // on its own.
    std::chrono::milliseconds stopWait{10000};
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
};

// Tunedeck's coordinator of the pedal, the online service and the screens.
// Everything but the worker runs on the window thread: device changes,
// the 500 ms poll, sign-in and applying updates.
class GravikProcess : public framework::CVSProcess {
public:
    static constexpr uint32_t kApplyAll = 0xFFFFFFFFu;

    GravikProcess(std::shared_ptr<platform::HidBus> bus, platform::SettingsStore& settings, OnlineScreens& screens,
                  GravikOptions options = {});
    ~GravikProcess() override;

    // After the editor opens and on every device-change notification.
    void handleDeviceChange();
    // Every 500 ms.
    void poll();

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

    // Applies entry `index` of the update list, or every entry with kApplyAll.
    // Without waitForUpdater a firmware entry answers whether its updater
    // started; its outcome follows on the status line. Nothing is applied
    // while an updater runs.
    bool applyUpdate(uint32_t index);
    bool applyOneUpdate(CQuorvaneUpdate& update);

    // Pieces of the poll, for tools that look at a reply before it is used.
    std::optional<QueuedReply> takeQueuedReply() { return m_service->takeReply(); }
    void consumeReply(QueuedReply& reply);

    const UpdateList& updates() const { return m_updates; }
    const HelpLinkList& helpLinks() const { return m_helpLinks; }
    bool deviceConnected() const { return m_connected; }
    // The updater started by a firmware update is still running.
    bool updaterRunning() const { return m_handoff != nullptr; }
    bool online() const { return m_service->online(); }
    device::HidDeviceLink& deviceLink() { return m_link; }
    const Credentials& credentials() const { return m_credentials; }
    // Waits until the worker has nothing queued or running.
    bool waitUntilWorkerIdle(std::chrono::milliseconds timeout) { return m_service->waitIdle(timeout); }
    size_t queuedCommands() { return m_service->queuedCommands(); }
    Bytes configurationBlock() { return m_service->configurationBlock(); }

private:
    // The pedal is now connected or not (it was wasConnected): tells the
    // service and the page.
    void settleConnection(bool wasConnected, bool connected);
    void connectionChanged();
    void finishFirmwareHandoff();
    void deviceBackFromUpdate();
    void publishDevice();
    void postProcessUpdates();
    bool applyByKind(CQuorvaneUpdate& update);

    device::HidDeviceLink m_link;
    platform::SettingsStore& m_settings;
    OnlineScreens& m_screens;
    GravikOptions m_options;
    bool m_connected = false;
    bool m_closePanelRequest = false;
    Credentials m_credentials;
    std::shared_ptr<OnlineService> m_service;
    std::thread m_worker;
    UpdateList m_updates;
    HelpLinkList m_helpLinks;
    // The updater running beside the window; the pedal is its own until it ends.
    std::unique_ptr<FirmwareHandoff> m_handoff;
};

} // namespace online
