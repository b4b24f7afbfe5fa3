/*
 * Implements the window-thread side of the updater. The constructor starts a WorkerThread that
 * runs UpdaterWorker::run on a worker shared through shared_ptr. poll reads the worker's atomics
 * (refreshNeeded, done, displayState, updatesStarted, progress) and turns them into UpdaterView
 * calls. Button actions and the command-line start change the worker through setState and pass
 * files across under handoverLock. A command-line start is a small phase machine, WaitingForDevice
 * then Running or ClosingAfterError, moved on at the end of each poll against deadlines measured
 * with now(). m_file is the window thread's own reference to the last file handed over.
 */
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

UpdaterFlow::UpdaterFlow(std::shared_ptr<platform::HidBus> bus, UpdaterView& view, FlowTiming timing, FlowClock* clock,
                         std::function<void()> workerChanged)
    : m_view(view), m_timing(timing), m_clock(clock), m_worker(std::make_shared<UpdaterWorker>(std::move(bus), timing))
{
    // onChange is set before the thread is created, so the worker never runs without the callback.
    m_worker->onChange = std::move(workerChanged);
    // The lambda holds its own shared_ptr to the worker, so a thread left running past the
    // destructor still has a live worker.
    m_thread = base::WorkerThread("updater", [worker = m_worker] { worker->run(); });
}

UpdaterFlow::~UpdaterFlow()
{
    // A write still under way stops at its next block: the device stays in
    // its bootloader, where the next start finds it.
    m_worker->stopWrite = true;
    m_worker->setState(kClosing);
    const std::uint32_t start = base::monotonicMs();
    // The wait proceeds in slices of at most 100 ms and is capped at stopWaitMs. With stopWaitMs
    // 300 and 250 ms already waited, the last slice is min(100, 50) = 50 ms.
    while (m_worker->workerState.load() != kIdle) {
        const std::uint32_t waited = base::elapsedMs(start, base::monotonicMs());
        if (waited >= static_cast<std::uint32_t>(m_timing.stopWaitMs))
            break;
        m_worker->workerChanged.waitFor(std::min<int>(100, m_timing.stopWaitMs - static_cast<int>(waited)));
    }
    m_worker->stop();
    // Its pauses end at once; a device call stuck past the bound is left to
    // end on its own, with everything it uses.
    m_thread.stop(kStopBound);
}

std::uint32_t UpdaterFlow::now() const
{
    // A function-local static built on first use serves whenever no clock was passed in.
    static MonotonicFlowClock monotonic;
    return (m_clock ? m_clock : &monotonic)->nowMs();
}

device::DeviceVersion UpdaterFlow::deviceHardware() const
{
    // The versions are plain fields written by the worker, so they are read only under
    // handoverLock.
    std::lock_guard lock(m_worker->handoverLock);
    return m_worker->hardware;
}

device::DeviceVersion UpdaterFlow::deviceFirmware() const
{
    std::lock_guard lock(m_worker->handoverLock);
    return m_worker->firmware;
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
    // Precedence: device in use, then not permitted, then neither a device nor a file; only after
    // these come the file and device lines.
    if (m_worker->deviceInUse.load())
        return {texts::kDeviceInUse, texts::kWaitingForDevice};
    if (m_worker->notPermitted.load())
        return {texts::kDeviceNotPermitted, platform::kHidPermissionAdvice};
    // When no file is loaded, the file line shows kNoVersion and the device line an empty name.
    if (!m_worker->present.load() && !m_file)
        return {texts::kLocateFile, texts::kLoadFile};
    std::vector<std::string> lines{
        texts::formatVersion(texts::kFileLine, m_file ? m_file->version() : kNoVersion),
        texts::formatText(texts::kDeviceLine, m_file ? m_file->deviceName() : std::string())};
    if (!m_worker->present.load()) {
        lines.emplace_back(texts::kConnectDevice);
        return lines;
    }
    const device::DeviceVersion firmware = deviceFirmware();
    lines.push_back(texts::formatVersion(texts::kHardwareLine, deviceHardware()));
    // A firmware major of 255, the value kNoVersion also holds, is taken as a device with no
    // firmware.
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
    // Once the command-line texts are in use, status changes do not overwrite them or touch the
    // button.
    if (m_commandLineTexts)
        return;
    m_view.setUpdateButton(m_worker->present.load());
    m_view.showMessage(statusLines());
}

bool UpdaterFlow::updateNeedsConfirmation() const
{
    const device::DeviceVersion firmware = deviceFirmware();
    // Confirmation is asked only when the device has firmware, a file is loaded, and the device's
    // firmware is not below the file's version.
    return firmware.major != 255 && m_file && !(firmware < m_file->version());
}

void UpdaterFlow::poll()
{
    // exchange clears the flag in the same step, so each request from the worker rebuilds the
    // texts once.
    if (m_worker->refreshNeeded.exchange(false))
        rebuildStatusTexts();

    // Read before the display state: the worker marks the update finished
    // first and done after, so a poll that closes the program has shown
    // the result line first.
    const bool done = m_worker->done.load();
    int display = m_worker->displayState.load();
    // Every update that started is shown as started, even one that ended
    // between two polls.
    const unsigned started = m_worker->updatesStarted.load();
    if (display == kStarting || started != m_updatesShown) {
        m_updatesShown = started;
        m_view.showProgressBar(true);
        m_view.showButtons(false);
        m_view.showMessage(
            {texts::formatText(texts::kUpdating, m_file ? m_file->deviceName() : std::string()), texts::kDoNotUnplug});
        // On failure compare_exchange_strong loads the worker's newer state into `display`, so the
        // checks below act on that state within this same poll.
        if (display == kStarting && m_worker->displayState.compare_exchange_strong(display, kUpdating))
            display = kUpdating;
    }
    if (display == kUpdating)
        m_view.setProgress(m_worker->progress.load());
    if (display == kFinished) {
        m_view.showMessage({m_worker->result.load() ? texts::kUpdateSuccessful : texts::kUpdateError});
        m_view.setProgress(0);
        // kFinished moves to kRestored here, and the restore block below runs in the same poll.
        // pollHasWork does not list kRestored, so polling then stops.
        if (m_worker->displayState.compare_exchange_strong(display, kRestored))
            display = kRestored;
    }
    if (display == kRestored) {
        m_view.showProgressBar(false);
        m_view.setUpdateButton(m_worker->present.load());
        m_view.showButtons(true);
    }

    // m_closing makes the close and the updateDone signal happen once; the return skips
    // commandLineStep after closing.
    if (m_worker->autoClose.load() && done && !m_closing) {
        m_closing = true;
        m_worker->updateDone.signal();
        m_view.closeProgram();
        return;
    }
    commandLineStep();
}

bool UpdaterFlow::pollHasWork() const
{
    const int display = m_worker->displayState.load();
    return m_worker->refreshNeeded.load() || display == kStarting || display == kUpdating || display == kFinished ||
           m_worker->updatesStarted.load() != m_updatesShown ||
           (m_worker->autoClose.load() && m_worker->done.load() && !m_closing) ||
           m_phase == CommandLinePhase::WaitingForDevice || m_phase == CommandLinePhase::ClosingAfterError;
}

void UpdaterFlow::startUpdate()
{
    m_worker->setState(kUpdate);
}

void UpdaterFlow::updatePressed()
{
    // Only a loaded file for a device that is there can be written, and only
    // once at a time; anything else leaves the button as the device says.
    const int display = m_worker->displayState.load();
    // The worker must be watching, so idle, updating or closing each count as busy, and a display
    // still starting or updating also blocks a second start.
    const bool busy = m_worker->workerState.load() != kWatch || display == kStarting || display == kUpdating;
    if (!m_file || !m_worker->present.load() || busy) {
        m_view.setUpdateButton(m_worker->present.load());
        return;
    }
    // A device that already runs this version or a newer one is updated
    // only when the user says so.
    if (updateNeedsConfirmation() && !m_view.confirm(texts::kAreYouSure)) {
        m_view.setUpdateButton(m_worker->present.load());
        return;
    }
    startUpdate();
}

void UpdaterFlow::openPressed()
{
    // The command-line start is left before the dialog opens, so even a cancelled dialog ends
    // automatic closing.
    leaveCommandLineStart();
    if (const std::optional<std::string> path = m_view.chooseFile())
        openChosenFile(*path);
}

void UpdaterFlow::leaveCommandLineStart()
{
    // The user takes over from a command-line start, waiting or about to
    // close after its error: nothing closes by itself any more.
    m_worker->autoClose = false;
    if (m_phase == CommandLinePhase::ClosingAfterError)
        m_view.showMessage(initialLines());
    if (m_phase == CommandLinePhase::WaitingForDevice || m_phase == CommandLinePhase::ClosingAfterError)
        m_phase = CommandLinePhase::None;
}

void UpdaterFlow::openChosenFile(const std::string& path)
{
    // The check comes before leaveCommandLineStart, so a file refused while writing leaves the
    // command-line course as it was.
    if (writing()) {
        m_view.reportFileNotOpened(texts::formatText(texts::kNotOpenedWhileUpdating, path));
        return;
    }
    leaveCommandLineStart();
    SfuLoadResult why = SfuLoadResult::Ok;
    if (!openFile(path, &why)) {
        m_view.reportFileNotOpened(texts::notOpenedText(path, why));
        return;
    }
    // Without the command-line texts, openFile has already requested a refresh and a watch.
    if (!m_commandLineTexts)
        return;
    // With a file of the user's, the page shows the file and device lines,
    // and the device is looked for by the file's identity.
    m_commandLineTexts = false;
    {
        std::lock_guard lock(m_worker->handoverLock);
        // An empty identity under the lock makes the worker search by the new file's identity and
        // not by the one from the command line.
        m_worker->identity.clear();
    }
    m_worker->refreshNeeded = true;
    m_worker->deviceNodesChanged(); // a pass that looks by the file's identity
}

bool UpdaterFlow::openFile(const std::string& path, SfuLoadResult* why)
{
    // This guards on the worker state only: a write already asked for blocks loading, while a
    // display still finishing does not.
    if (m_worker->workerState.load() == kUpdate)
        return false;
    // The file is loaded into a fresh object, so a failed load leaves m_file and the worker's next
    // file unchanged.
    auto file = std::make_shared<SfuFile>();
    const SfuLoadResult loaded = file->load(path);
    if (why)
        *why = loaded;
    if (loaded != SfuLoadResult::Ok) {
        base::trace("Flashwell: %s does not load: %s\n", path.c_str(), describe(loaded));
        return false;
    }
    handOver(file);
    m_worker->refreshNeeded = true;
    // Setting kWatch lets an idle worker start watching for the file's device.
    m_worker->setState(kWatch);
    return true;
}

void UpdaterFlow::handOver(std::shared_ptr<const SfuFile> file)
{
    // m_file is used by the window thread alone and needs no lock; nextFile is read by the worker,
    // so it is written under handoverLock.
    m_file = file;
    std::lock_guard lock(m_worker->handoverLock);
    m_worker->nextFile = std::move(file);
}

void UpdaterFlow::startFromCommandLine(const std::string& path, const std::string& identity)
{
    m_worker->autoClose = true;
    {
        std::lock_guard lock(m_worker->handoverLock);
        // The identity is stored before setState(kWatch), so when the worker starts watching it
        // already finds the identity.
        m_worker->identity = identity;
    }
    // Only the path is kept here; the file is loaded once the device is present.
    m_path = path;
    m_worker->refreshNeeded = true;
    m_worker->setState(kWatch);
    m_phase = CommandLinePhase::WaitingForDevice;
    m_phaseStart = now();
}

void UpdaterFlow::commandLineStep()
{
    // elapsed is measured from the start of the current phase, which is the command-line start or
    // the moment an error was shown.
    const std::uint32_t elapsed = base::elapsedMs(m_phaseStart, now());
    switch (m_phase) {
    case CommandLinePhase::WaitingForDevice:
        // In-use and not-permitted end the wait at once, before presence or the deadline is looked
        // at.
        if (m_worker->deviceInUse.load()) {
            showCommandLineError(texts::kDeviceInUse);
        } else if (m_worker->notPermitted.load()) {
            showCommandLineError(texts::kDeviceNotPermitted, platform::kHidPermissionAdvice);
        } else if (m_worker->present.load()) {
            auto file = std::make_shared<SfuFile>();
            // The file is read at the moment the device shows up, so a bad file is reported only
            // then.
            if (file->load(m_path) != SfuLoadResult::Ok) {
                showCommandLineError(texts::kFileBad);
                return;
            }
            handOver(file);
            // Running has nothing left to do in later steps; the end comes through autoClose and
            // done in poll.
            m_phase = CommandLinePhase::Running;
            startUpdate();
        } else if (elapsed >= static_cast<std::uint32_t>(m_timing.deviceWaitMs)) {
            showCommandLineError(texts::kDeviceNotFound);
        }
        return;
    case CommandLinePhase::ClosingAfterError:
        // The error stays on screen for errorCloseMs, measured from when showCommandLineError set
        // m_phaseStart.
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

void UpdaterFlow::showCommandLineError(const char* reason, const char* advice)
{
    base::trace("Flashwell: %s\n", reason);
    std::vector<std::string> lines{texts::kUpdateError, reason};
    if (advice)
        lines.emplace_back(advice);
    m_view.showMessage(lines);
    // The phase and its start time change together, so the close deadline counts from this error
    // and not from the command-line start.
    m_phase = CommandLinePhase::ClosingAfterError;
    m_phaseStart = now();
}

} // namespace flashwell
