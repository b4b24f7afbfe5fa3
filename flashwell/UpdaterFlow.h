#pragma once
// The updater page's behaviour without its drawing: the worker thread that
// watches the device, reads its versions and writes the firmware, the
// display poll that turns the worker's state into texts and controls, the
// button actions and the command-line start. The page (CBackPage) shows what
// this asks through UpdaterView; `flashwell --headless` prints it.
//
// Threads: every public call comes from the window thread; the worker
// (UpdaterWorker) owns the UpdaterDevice and shares its state with this.
#include "base/WorkerThread.h"
#include "flashwell/UpdaterWorker.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace flashwell {

// What the flow shows and asks; implemented by the page (and the console).
// Called on the window thread only.
class UpdaterView {
public:
    virtual ~UpdaterView() = default;
    // The message text, one entry per line.
    virtual void showMessage(const std::vector<std::string>& lines) = 0;
    virtual void showProgressBar(bool shown) = 0;
    virtual void setProgress(int percent) = 0;
    // The update button's on/off state.
    virtual void setUpdateButton(bool on) = 0;
    // The update, open and close buttons together.
    virtual void showButtons(bool shown) = 0;
    // A yes/no question; true for yes.
    virtual bool confirm(const std::string& question) = 0;
    // The file-open dialog; none when cancelled.
    virtual std::optional<std::string> chooseFile() = 0;
    // Tells the user why a file chosen or handed over was not taken.
    virtual void reportFileNotOpened(const std::string& text) = 0;
    // Acts on the close button: the program ends.
    virtual void closeProgram() = 0;
};

// Milliseconds as the window thread measures its deadlines. Tests pass their
// own, so the ten-second device wait costs them nothing.
class FlowClock {
public:
    virtual ~FlowClock() = default;
    virtual std::uint32_t nowMs() = 0;
};

class UpdaterFlow {
public:
    static constexpr int kIdle = UpdaterWorker::kIdle, kWatch = UpdaterWorker::kWatch, kUpdate = UpdaterWorker::kUpdate,
                         kClosing = UpdaterWorker::kClosing;
    static constexpr int kNone = UpdaterWorker::kNone, kStarting = UpdaterWorker::kStarting,
                         kUpdating = UpdaterWorker::kUpdating, kFinished = UpdaterWorker::kFinished,
                         kRestored = UpdaterWorker::kRestored;
    // How long destruction waits for the worker after its return to idle.
    static constexpr std::chrono::milliseconds kStopBound{500};

    // Starts the worker (idle until a file or an identity gives it a device
    // to watch). `clock` may be null (the monotonic clock). `workerChanged`
    // is called on the worker's thread whenever the worker changed what
    // poll() shows: the window wakes its poll with it.
    UpdaterFlow(std::shared_ptr<platform::HidBus> bus, UpdaterView& view, FlowTiming timing = {},
                FlowClock* clock = nullptr, std::function<void()> workerChanged = {});
    // Sends the device back to its firmware when it is open and nothing was
    // left half-written, then stops the worker; a write under way is cut
    // short at its next block. Bounded: a worker stuck in a device call is
    // left to end on its own.
    ~UpdaterFlow();
    UpdaterFlow(const UpdaterFlow&) = delete;
    UpdaterFlow& operator=(const UpdaterFlow&) = delete;

    // The lines the message text starts with.
    std::vector<std::string> initialLines() const;
    // Shows the command-line variants of the idle texts from now on.
    void useCommandLineTexts();
    // Also receives the outcome of every update (the program's exit flag).
    void setResultTarget(std::atomic<bool>* target) { m_worker->resultTarget = target; }

    // Command-line start: watches the device by `identity`, and when it is
    // there within the device wait loads `path` and starts the update; the
    // program closes when the update is done. Never blocks: the waits are
    // deadlines that poll() looks at.
    void startFromCommandLine(const std::string& path, const std::string& identity);

    // Every 50 ms on the window thread while pollHasWork().
    void poll();
    // Something for poll() to show or wait for: a change of the worker's
    // not shown yet, an update under way or its result, the command-line
    // start's deadlines.
    bool pollHasWork() const;

    // Device nodes changed: the worker looks for the device at once.
    void deviceNodesChanged() { m_worker->deviceNodesChanged(); }
    // Device changes are announced from now on (deviceNodesChanged): the
    // worker stops looking for the device every watch period.
    void useDeviceChangeEvents() { m_worker->useDeviceChangeEvents(); }

    // Buttons.
    void updatePressed();
    void openPressed();
    // Takes `path` as the open button takes the file its dialog gave: a
    // file from the desktop ("flashwell FILE", or one handed to this
    // instance by a later start). A file that cannot be taken changes
    // nothing and is reported to the user with its reason.
    void openChosenFile(const std::string& path);
    // Loads `path`; false (and nothing changed) when the file does not load
    // (`why` says why, when given) or an update is writing.
    bool openFile(const std::string& path, SfuLoadResult* why = nullptr);

    // For the page, the console and tests.
    bool present() const { return m_worker->present.load(); }
    bool result() const { return m_worker->result.load(); }
    bool autoClose() const { return m_worker->autoClose.load(); }
    int workerState() const { return m_worker->workerState.load(); }
    int displayState() const { return m_worker->displayState.load(); }
    int progress() const { return m_worker->progress.load(); }
    // An update was asked for or is writing the device.
    bool writing() const { return m_worker->workerState.load() == kUpdate; }
    const SfuFile* file() const { return m_file.get(); }
    device::DeviceVersion deviceHardware() const;
    device::DeviceVersion deviceFirmware() const;
    // Signalled by the worker: the device came or went; an update started;
    // a command-line update ended.
    base::AutoResetEvent& deviceChanged() { return m_worker->deviceChanged; }
    base::AutoResetEvent& updateStarted() { return m_worker->updateStarted; }
    base::AutoResetEvent& updateDone() { return m_worker->updateDone; }
    // Any change a poll would show: waits at most `ms` for the worker.
    bool waitForWorker(int ms) { return m_worker->workerChanged.waitFor(ms); }

private:
    // Ends a command-line start's own course: the user has taken over.
    void leaveCommandLineStart();

    enum class CommandLinePhase { None, WaitingForDevice, Running, ClosingAfterError };

    void rebuildStatusTexts();
    std::vector<std::string> statusLines() const;
    bool updateNeedsConfirmation() const;
    void startUpdate();
    void handOver(std::shared_ptr<const SfuFile> file);
    void commandLineStep();
    void showCommandLineError(const char* reason, const char* advice = nullptr);
    std::uint32_t now() const;

    UpdaterView& m_view;
    FlowTiming m_timing;
    FlowClock* m_clock;
    std::shared_ptr<UpdaterWorker> m_worker;
    base::WorkerThread m_thread;

    // Window thread only.
    std::shared_ptr<const SfuFile> m_file;
    bool m_commandLineTexts = false;
    bool m_closing = false;
    unsigned m_updatesShown = 0;
    std::string m_path;
    CommandLinePhase m_phase = CommandLinePhase::None;
    std::uint32_t m_phaseStart = 0;
};

} // namespace flashwell
