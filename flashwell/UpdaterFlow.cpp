#include "flashwell/UpdaterFlow.h"

#include "base/MonotonicClock.h"
#include "base/Trace.h"
#include "flashwell/UpdaterTexts.h"

#include <chrono>

namespace flashwell {
namespace {

class MonotonicFlowClock final : public FlowClock {
public:
    std::uint32_t nowMs() override { return base::monotonicMs(); }
};

constexpr device::DeviceVersion kNoVersion{}; // 255.255.255

} // namespace

UpdaterFlow::UpdaterFlow(std::shared_ptr<platform::HidBus> bus, UpdaterView& view, FlowTiming timing, FlowClock* clock)
    : m_bus(std::move(bus)), m_view(view), m_timing(timing), m_clock(clock),
      m_updater(std::make_unique<UpdaterDevice>(m_bus, m_timing.transferTimeoutMs))
{
    m_worker = std::thread(&UpdaterFlow::work, this);
}

UpdaterFlow::~UpdaterFlow()
{
    // A write still under way stops at its next block: the device stays in
    // its bootloader, where the next start finds it.
    m_stopWrite = true;
    setWorkerState(kClosing);
    const std::uint32_t start = base::monotonicMs();
    while (m_workerState.load() != kIdle) {
        const std::uint32_t waited = base::elapsedMs(start, base::monotonicMs());
        if (waited >= static_cast<std::uint32_t>(m_timing.stopWaitMs))
            break;
        m_workerChanged.waitFor(std::min<int>(100, m_timing.stopWaitMs - static_cast<int>(waited)));
    }
    if (m_workerState.load() != kIdle)
        base::trace("Flashwell: worker still busy after %d ms; waiting for its transfer to end\n", m_timing.stopWaitMs);
    {
        std::lock_guard lock(m_wakeLock);
        m_quit = true;
    }
    m_wake.notify_all();
    // Every wait of the worker is bounded (transfers by their time-out,
    // pauses by the quit flag), so this ends.
    m_worker.join();
    m_updater.reset();
}

// --- worker thread ---

void UpdaterFlow::work()
{
    for (;;) {
        const int state = m_workerState.load();
        if (state == kClosing) {
            closeDevice();
            int expected = kClosing;
            m_workerState.compare_exchange_strong(expected, kIdle);
            m_workerChanged.signal();
        }
        if (m_quit.load())
            return;
        if (state == kWatch)
            watchDevice();
        else if (state == kUpdate)
            runUpdate();
        pause(m_timing.watchPeriodMs);
    }
}

void UpdaterFlow::pause(int ms)
{
    std::unique_lock lock(m_wakeLock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_wakeRequested || m_quit.load(); });
    m_wakeRequested = false;
}

std::string UpdaterFlow::takeHandedOverFile()
{
    std::lock_guard lock(m_handoverLock);
    if (m_nextFile) {
        m_updater->useFile(*m_nextFile);
        m_nextFile.reset();
    }
    return m_identity;
}

void UpdaterFlow::watchDevice()
{
    const std::string identity = takeHandedOverFile();
    const bool now = identity.empty() ? m_updater->present() : m_updater->openByIdentity(identity);
    if (now == m_present.load())
        return;
    if (now && m_updater->readVersions()) {
        const device::DeviceVersion h = m_updater->hardwareVersion(), f = m_updater->firmwareVersion();
        base::trace("Flashwell: device vid_%04x&pid_%04x: hardware %s, firmware %s\n", m_updater->target().vendorId,
                    m_updater->target().productId, device::versionText(h).c_str(), device::versionText(f).c_str());
        std::lock_guard lock(m_handoverLock);
        m_hardware = h;
        m_firmware = f;
    }
    m_present = now;
    m_refreshNeeded = true;
    m_deviceChanged.signal();
    m_workerChanged.signal();
}

void UpdaterFlow::runUpdate()
{
    takeHandedOverFile();
    m_result = false;
    if (m_resultTarget)
        m_resultTarget->store(false);
    m_progress = 0;
    ++m_updatesStarted;
    m_displayState = kStarting;
    m_updateStarted.signal();
    m_workerChanged.signal();

    auto progress = [this](int percent) {
        if (m_progress.exchange(percent) != percent)
            m_workerChanged.signal();
    };
    const bool ok = updateWithRetries(*m_updater, progress, m_timing.retry, &m_stopWrite);
    // A half-written image must not be started: the device is closed and
    // not sent back to its firmware until a write succeeds.
    m_writeIncomplete = !ok;
    if (!ok)
        m_updater->close();
    base::trace("Flashwell: update %s\n", ok ? "succeeded" : "failed");

    m_result = ok;
    if (m_resultTarget)
        m_resultTarget->store(ok);
    m_displayState = kFinished;
    if (m_autoClose.load()) {
        m_done = true;
        m_updateDone.signal();
    } else if (!ok) {
        // Look for the device afresh and read it again after a pause.
        m_present = false;
        m_workerChanged.signal();
        pause(m_timing.failurePauseMs);
    }
    int expected = kUpdate;
    m_workerState.compare_exchange_strong(expected, kWatch);
    m_workerChanged.signal();
}

void UpdaterFlow::closeDevice()
{
    if (!m_writeIncomplete)
        m_updater->switchMode(); // only when open
    m_updater->close();
}

void UpdaterFlow::setWorkerState(int state)
{
    m_workerState = state;
    {
        std::lock_guard lock(m_wakeLock);
        m_wakeRequested = true;
    }
    m_wake.notify_all();
}

// --- window thread ---

std::uint32_t UpdaterFlow::now() const
{
    static MonotonicFlowClock monotonic;
    return (m_clock ? m_clock : &monotonic)->nowMs();
}

device::DeviceVersion UpdaterFlow::deviceHardware() const
{
    std::lock_guard lock(m_handoverLock);
    return m_hardware;
}

device::DeviceVersion UpdaterFlow::deviceFirmware() const
{
    std::lock_guard lock(m_handoverLock);
    return m_firmware;
}

std::vector<std::string> UpdaterFlow::initialLines() const
{
    if (m_commandLineTexts)
        return {texts::kUpdateReady, texts::kConnectDevice};
    return {texts::kLocateFile, texts::kLoadFile};
}

void UpdaterFlow::useCommandLineTexts()
{
    m_commandLineTexts = true;
    m_view.showMessage(initialLines());
}

std::vector<std::string> UpdaterFlow::statusLines() const
{
    if (!m_present.load() && !m_file)
        return {texts::kLocateFile, texts::kLoadFile};
    std::vector<std::string> lines{
        texts::formatVersion(texts::kFileLine, m_file ? m_file->version() : kNoVersion),
        texts::formatText(texts::kDeviceLine, m_file ? m_file->deviceName() : std::string())};
    if (!m_present.load()) {
        lines.emplace_back(texts::kConnectDevice);
        return lines;
    }
    const device::DeviceVersion firmware = deviceFirmware();
    lines.push_back(texts::formatVersion(texts::kHardwareLine, deviceHardware()));
    if (firmware.major == 255) {
        lines.emplace_back(texts::kNoFirmware);
        lines.emplace_back(texts::kReadyForEmptyDevice);
    } else {
        lines.push_back(texts::formatVersion(texts::kFirmwareLine, firmware));
        const device::DeviceVersion fileVersion = m_file ? m_file->version() : kNoVersion;
        lines.emplace_back(firmware < fileVersion ? texts::kReadyToUpdate : texts::kAreYouSure);
    }
    return lines;
}

void UpdaterFlow::rebuildStatusTexts()
{
    if (m_commandLineTexts)
        return;
    m_view.setUpdateButton(m_present.load());
    m_view.showMessage(statusLines());
}

bool UpdaterFlow::updateNeedsConfirmation() const
{
    const device::DeviceVersion firmware = deviceFirmware();
    return firmware.major != 255 && m_file && !(firmware < m_file->version());
}

void UpdaterFlow::poll()
{
    if (m_refreshNeeded.exchange(false))
        rebuildStatusTexts();

    // Read before the display state: the worker marks the update finished
    // first and done after, so a poll that closes the program has shown
    // the result line first.
    const bool done = m_done.load();
    int display = m_displayState.load();
    // Every update that started is shown as started, even one that ended
    // between two polls.
    const unsigned started = m_updatesStarted.load();
    if (display == kStarting || started != m_updatesShown) {
        m_updatesShown = started;
        m_view.showProgressBar(true);
        m_view.showButtons(false);
        m_view.showMessage(
            {texts::formatText(texts::kUpdating, m_file ? m_file->deviceName() : std::string()), texts::kDoNotUnplug});
        if (display == kStarting && m_displayState.compare_exchange_strong(display, kUpdating))
            display = kUpdating;
    }
    if (display == kUpdating)
        m_view.setProgress(m_progress.load());
    if (display == kFinished) {
        m_view.showMessage({m_result.load() ? texts::kUpdateSuccessful : texts::kUpdateError});
        m_view.setProgress(0);
        if (m_displayState.compare_exchange_strong(display, kRestored))
            display = kRestored;
    }
    if (display == kRestored) {
        m_view.showProgressBar(false);
        m_view.setUpdateButton(m_present.load());
        m_view.showButtons(true);
    }

    if (m_autoClose.load() && done && !m_closing) {
        m_closing = true;
        m_updateDone.signal();
        m_view.closeProgram();
        return;
    }
    commandLineStep();
}

void UpdaterFlow::startUpdate()
{
    setWorkerState(kUpdate);
}

void UpdaterFlow::updatePressed()
{
    // Only a loaded file for a device that is there can be written, and only
    // once at a time; anything else leaves the button as the device says.
    const int display = m_displayState.load();
    const bool busy = m_workerState.load() != kWatch || display == kStarting || display == kUpdating;
    if (!m_file || !m_present.load() || busy) {
        m_view.setUpdateButton(m_present.load());
        return;
    }
    // A device that already runs this version or a newer one is updated
    // only when the user says so.
    if (updateNeedsConfirmation() && !m_view.confirm(texts::kAreYouSure)) {
        m_view.setUpdateButton(m_present.load());
        return;
    }
    startUpdate();
}

void UpdaterFlow::openPressed()
{
    // The user takes over from a command-line start, waiting or about to
    // close: the page now shows the file and device lines, the device is
    // looked for by the file's identity, and nothing closes by itself.
    m_autoClose = false;
    if (m_phase == CommandLinePhase::WaitingForDevice || m_phase == CommandLinePhase::ClosingAfterError)
        m_phase = CommandLinePhase::None;
    if (m_commandLineTexts) {
        m_commandLineTexts = false;
        m_refreshNeeded = true;
    }
    if (auto path = m_view.chooseFile()) {
        {
            std::lock_guard lock(m_handoverLock);
            m_identity.clear();
        }
        openFile(*path);
    }
}

bool UpdaterFlow::openFile(const std::string& path)
{
    if (m_workerState.load() == kUpdate)
        return false;
    auto file = std::make_shared<SfuFile>();
    if (file->load(path) != SfuLoadResult::Ok) {
        base::trace("Flashwell: %s does not load\n", path.c_str());
        return false;
    }
    handOver(file);
    m_refreshNeeded = true;
    setWorkerState(kWatch);
    return true;
}

void UpdaterFlow::handOver(std::shared_ptr<const SfuFile> file)
{
    m_file = file;
    std::lock_guard lock(m_handoverLock);
    m_nextFile = std::move(file);
}

void UpdaterFlow::startFromCommandLine(const std::string& path, const std::string& identity)
{
    m_autoClose = true;
    {
        std::lock_guard lock(m_handoverLock);
        m_identity = identity;
    }
    m_path = path;
    m_refreshNeeded = true;
    setWorkerState(kWatch);
    m_phase = CommandLinePhase::WaitingForDevice;
    m_phaseStart = now();
}

void UpdaterFlow::commandLineStep()
{
    const std::uint32_t elapsed = base::elapsedMs(m_phaseStart, now());
    switch (m_phase) {
    case CommandLinePhase::WaitingForDevice:
        if (m_present.load()) {
            auto file = std::make_shared<SfuFile>();
            if (file->load(m_path) != SfuLoadResult::Ok) {
                showCommandLineError(texts::kFileBad);
                return;
            }
            handOver(file);
            m_phase = CommandLinePhase::Running;
            startUpdate();
        } else if (elapsed >= static_cast<std::uint32_t>(m_timing.deviceWaitMs)) {
            showCommandLineError(texts::kDeviceNotFound);
        }
        return;
    case CommandLinePhase::ClosingAfterError:
        if (elapsed >= static_cast<std::uint32_t>(m_timing.errorCloseMs) && !m_closing) {
            m_closing = true;
            m_view.closeProgram();
        }
        return;
    case CommandLinePhase::None:
    case CommandLinePhase::Running:
        return;
    }
}

void UpdaterFlow::showCommandLineError(const char* reason)
{
    base::trace("Flashwell: %s\n", reason);
    m_view.showMessage({texts::kUpdateError, reason});
    m_phase = CommandLinePhase::ClosingAfterError;
    m_phaseStart = now();
}

} // namespace flashwell
