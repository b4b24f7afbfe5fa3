#include "online/GravikProcess.h"

#include "online/Diagnostics.h"
#include "online/FirmwareHandoff.h"
#include "online/ServiceSettings.h"
#include "device/ConnectionSequence.h"
#include "platform/paths/AppDataFolder.h"
#include "platform/settings/SettingsStore.h"

namespace {

OnlineServiceSettings serviceSettings(const GravikOptions& options, const platform::SettingsStore& settings) {
    OnlineServiceSettings s;
    s.address = options.server ? *options.server : serviceAddressFromSettings(settings);
    s.exchangeTimeout = options.exchangeTimeout;
    s.maxReplyBytes = options.maxReplyBytes;
    return s;
}

}  // namespace

GravikProcess::GravikProcess(std::shared_ptr<platform::HidBus> bus, platform::SettingsStore& settings,
                             OnlineScreens& screens, GravikOptions options)
    : link_(std::move(bus)),
      settings_(settings),
      screens_(screens),
      options_(std::move(options)),
      service_(std::make_shared<OnlineService>(serviceSettings(options_, settings))) {
    credentials_ = readStoredCredentials(settings_);
    service_->setCredentials(credentials_.username, credentials_.password);
    // The worker owns a share of the service: it never depends on this object.
    worker_ = std::thread([service = service_] { service->run(); });
}

GravikProcess::~GravikProcess() {
    if (connected_) service_->queueCommand(kCallCloseURL);
    service_->queueCommand(kStopWorker);
    updates_.clear();
    if (service_->waitStopped(options_.stopWait)) {
        worker_.join();
    } else {
        // Still inside an exchange: it ends by its own time-outs, holding
        // everything it uses.
        onlineTrace("Online worker still busy; leaving it to finish\n");
        worker_.detach();
    }
    helpLinks_.clear();
}

void GravikProcess::handleDeviceChange() {
    bool connected = connected_;
    if (!link_.probe(connected)) return;
    connected_ = connected;
    if (!connected_) service_->queueCommand(kCallCloseURL);
    connectionChanged();
}

void GravikProcess::publishDevice() {
    DeviceSnapshot device;
    if (const auto& uid = link_.uniqueId()) device.uniqueId = *uid;
    const DeviceVersion fw = link_.firmwareVersion();
    device.firmware = {fw.major, fw.minor, fw.patch};
    device.productId = link_.productId();
    service_->setDevice(device);
}

void GravikProcess::connectionChanged() {
    ConnectionReadout readout = runConnectionSequence(link_, connected_, screens_);
    if (connected_) {
        publishDevice();
        if (readout.configurationRead) service_->setConfigurationBlock(std::move(readout.configuration));
        if (readout.settingsRead) service_->setUserSettingsBlock(std::move(readout.userSettings));
        service_->queueCommand(kRunUpdateRequest);
        return;
    }
    screens_.showPictures({}, {}, {});
    updates_.clear();
    postProcessUpdates();
    helpLinks_.clear();
    screens_.showLists(updates_, helpLinks_);
}

void GravikProcess::poll() {
    if (auto reply = service_->takeReply(); reply && reply->kind == QueuedReply::kServiceReply) consumeReply(*reply);
    if (closePanelRequest_) {
        closePanelRequest_ = false;
        screens_.closeModalPanel();
    }
    if (auto status = service_->takeStatusText()) screens_.showStatusText(*status);
    if (auto account = service_->takeAccountText()) screens_.showAccountText(*account);
    const uint32_t idle = OnlineService::nowMs() - service_->lastActivityMs();
    if (!service_->online() && connected_ && idle > static_cast<uint32_t>(options_.retryInterval.count()))
        service_->queueCommand(kRunUpdateRequest);
}

void GravikProcess::consumeReply(QueuedReply& queued) {
    ServiceReply& reply = queued.reply;
    screens_.showPictures(bitmapView(reply.model), bitmapView(reply.model.logo), bitmapView(reply.status));
    updates_ = std::move(reply.updates);
    postProcessUpdates();
    helpLinks_ = std::move(reply.helpLinks);
    screens_.showLists(updates_, helpLinks_);
}

void GravikProcess::postProcessUpdates() {
    screens_.clearUpdateViews();
    for (size_t i = 0; i < updates_.size();) {
        CQuorvaneUpdate& update = *updates_[i];
        if (!update.hasContent()) {
            updates_.erase(updates_.begin() + static_cast<long>(i));
        } else if (update.mandatory) {
            applyOneUpdate(update);  // removed whatever the result
            updates_.erase(updates_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    screens_.showUpdateList(updates_);
}

void GravikProcess::setCredentials(const std::string& username, const std::string& password) {
    credentials_ = {username, password};
    service_->setCredentials(username, password);
}

void GravikProcess::storeCredentials(const std::string& username, const std::string& password) {
    ::storeCredentials(settings_, username, password);
}

void GravikProcess::deleteStoredCredentials() { ::deleteStoredCredentials(settings_); }

void GravikProcess::signIn(const std::string& username, const std::string& password, bool remember) {
    setCredentials(username, password);
    if (remember) storeCredentials(username, password);
    else deleteStoredCredentials();
    closePanelRequest_ = true;
    requestIfConnected();
}

void GravikProcess::requestIfConnected() {
    if (connected_) service_->queueCommand(kRunUpdateRequest);
}

std::string GravikProcess::takeStatusText() { return service_->takeStatusText().value_or(""); }

std::string GravikProcess::takeAccountText() { return service_->takeAccountText().value_or(""); }

bool GravikProcess::applyUpdate(uint32_t index) {
    if (index == kApplyAll) {
        if (updates_.empty()) return false;
        bool all = true;
        for (auto& update : updates_) all = applyOneUpdate(*update) && all;
        return all;
    }
    if (index >= updates_.size()) return false;
    return applyOneUpdate(*updates_[index]);
}

bool GravikProcess::applyOneUpdate(CQuorvaneUpdate& update) {
    const bool succeeded = applyByKind(update);
    screens_.updateApplied(update, succeeded);
    return succeeded;
}

bool GravikProcess::applyByKind(CQuorvaneUpdate& update) {
    switch (update.kind()) {
    case UpdateKind::Firmware: {
        std::optional<std::string> folder = options_.dataFolder;
        if (!folder) folder = platform::applicationDataFolder();
        return runFirmwareHandoff(update.bytes, link_, settings_, screens_, folder);
    }
    case UpdateKind::Config: {
        const Bytes payload = update.bytes;
        const bool written = link_.writeConfiguration(connected_, payload);
        service_->setConfigurationBlock(link_.readConfiguration(connected_));
        return written;
    }
    case UpdateKind::TempoMap: {
        const Bytes payload = update.bytes;
        return link_.writeTempoMap(connected_, payload);
    }
    case UpdateKind::Notice:
        return false;
    }
    return false;
}
