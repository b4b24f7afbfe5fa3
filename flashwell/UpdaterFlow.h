#pragma once
// The updater page's behaviour without its drawing: the worker thread that
// watches the device, reads its versions and writes the firmware, the
// display poll that turns the worker's state into texts and controls, the
// button actions and the command-line start. The page (CBackPage) shows what
// this asks through UpdaterView; `flashwell --headless` prints it.
//
// Threads: every public call comes from the window thread; the worker owns
// the UpdaterDevice. They share single-writer atomic flags, the device's
// versions under a small lock, and the next file to write through a mailbox.
#include "base/AutoResetEvent.h"
#include "flashwell/RetryingUpdate.h"
#include "flashwell/UpdaterDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

struct FlowTiming {
    int watchPeriodMs = 100;   // the worker's pause after each pass
    int failurePauseMs = 2000; // after a failed interactive update
    int deviceWaitMs = 10000;  // command-line start: the device must appear within this
    int errorCloseMs = 2000;   // command-line error shown this long before closing
    int stopWaitMs = 2000;     // destruction: the worker's return to idle
    int transferTimeoutMs = kTransferTimeoutMs;
    RetryTiming retry;
};

class UpdaterFlow {
public:
    enum WorkerState { kIdle = 0, kWatch = 1, kUpdate = 2, kClosing = 3 };
    enum DisplayState { kNone = 0, kStarting = 1, kUpdating = 2, kFinished = 3, kRestored = 4 };

    // Starts the worker (idle until a file or an identity gives it a device
    // to watch). `clock` may be null (the monotonic clock).
    UpdaterFlow(std::shared_ptr<platform::HidBus> bus, UpdaterView& view, FlowTiming timing = {},
                FlowClock* clock = nullptr);
    // Sends the device back to its firmware when it is open and nothing was
    // left half-written, then stops the worker; a write under way is cut
    // short at its next block. Bounded by one transfer time-out.
    ~UpdaterFlow();
    UpdaterFlow(const UpdaterFlow&) = delete;
    UpdaterFlow& operator=(const UpdaterFlow&) = delete;

    // The lines the message text starts with.
    std::vector<std::string> initialLines() const;
    // Shows the command-line variants of the idle texts from now on.
    void useCommandLineTexts();
    // Also receives the outcome of every update (the program's exit flag).
    void setResultTarget(std::atomic<bool>* target) { m_resultTarget = target; }

    // Command-line start: watches the device by `identity`, and when it is
    // there within the device wait loads `path` and starts the update; the
    // program closes when the update is done. Never blocks: the waits are
    // deadlines that poll() looks at.
    void startFromCommandLine(const std::string& path, const std::string& identity);

    // Every 50 ms on the window thread.
    void poll();

    // Buttons.
    void updatePressed();
    void openPressed();
    // Loads `path` as the open button does after its dialog; false (and
    // nothing changed) when the file does not load.
    bool openFile(const std::string& path);

    // For the page, the console and tests.
    bool present() const { return m_present.load(); }
    bool result() const { return m_result.load(); }
    bool autoClose() const { return m_autoClose.load(); }
    int workerState() const { return m_workerState.load(); }
    int displayState() const { return m_displayState.load(); }
    int progress() const { return m_progress.load(); }
    // An update was asked for or is writing the device.
    bool writing() const { return m_workerState.load() == kUpdate; }
    const SfuFile* file() const { return m_file.get(); }
    device::DeviceVersion deviceHardware() const;
    device::DeviceVersion deviceFirmware() const;
    // Signalled by the worker: the device came or went; an update started;
    // a command-line update ended.
    base::AutoResetEvent& deviceChanged() { return m_deviceChanged; }
    base::AutoResetEvent& updateStarted() { return m_updateStarted; }
    base::AutoResetEvent& updateDone() { return m_updateDone; }
    // Any change a poll would show: waits at most `ms` for the worker.
    bool waitForWorker(int ms) { return m_workerChanged.waitFor(ms); }

private:
    enum class CommandLinePhase { None, WaitingForDevice, Running, ClosingAfterError };

    void work();
    // The file the window thread handed over, now in the updater; answers
    // the identity to watch (empty: the file's).
    std::string takeHandedOverFile();
    void watchDevice();
    void runUpdate();
    void closeDevice();
    void pause(int ms);
    void setWorkerState(int state);

    void rebuildStatusTexts();
    std::vector<std::string> statusLines() const;
    bool updateNeedsConfirmation() const;
    void startUpdate();
    void handOver(std::shared_ptr<const SfuFile> file);
    void commandLineStep();
    void showCommandLineError(const char* reason);
    std::uint32_t now() const;

    std::shared_ptr<platform::HidBus> m_bus;
    UpdaterView& m_view;
    FlowTiming m_timing;
    FlowClock* m_clock;

    // Worker side. The device is touched by the worker thread only.
    std::unique_ptr<UpdaterDevice> m_updater;
    bool m_writeIncomplete = false;

    // Shared flags, each with one writer at a time.
    std::atomic<int> m_workerState{kIdle};
    std::atomic<int> m_displayState{kNone};
    std::atomic<bool> m_present{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_autoClose{false};
    std::atomic<bool> m_result{false};
    std::atomic<bool> m_refreshNeeded{false};
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_stopWrite{false};
    std::atomic<int> m_progress{0};
    std::atomic<unsigned> m_updatesStarted{0};
    std::atomic<bool>* m_resultTarget = nullptr;

    // Window thread to worker: the identity to watch and the next file.
    mutable std::mutex m_handoverLock;
    std::string m_identity;
    std::shared_ptr<const SfuFile> m_nextFile;
    // Worker to window thread: the device's versions.
    device::DeviceVersion m_hardware, m_firmware;

    // The worker's pause, cut short by a new state or by the end.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_wakeRequested = false;

    base::AutoResetEvent m_deviceChanged, m_updateStarted, m_updateDone, m_workerChanged;
    std::thread m_worker;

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
