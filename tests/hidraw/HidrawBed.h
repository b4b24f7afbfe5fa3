#pragma once
// The emulated pedal for a test: starts hidraw-pedal, waits for its test
// bed and gives the environment that makes a program see it (umockdev's
// preload and the test bed folder). The programs run with their real
// backends: no QZ_HID.
#include "tests/e2e/common/ChildProcess.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace hidraw_test {

class HidrawBed {
public:
    // `options` are hidraw-pedal's (--mode, --fault, --stall-..., ...).
    explicit HidrawBed(std::vector<std::string> options = {});

    bool ready() const { return !m_root.empty(); }
    const std::string& root() const { return m_root; }
    // LD_PRELOAD, UMOCKDEV_DIR and a sanitizer's options that let umockdev's
    // library come before its runtime.
    std::vector<std::string> environment() const;

    // `pedal-sim ctl` against the model: unplug, plug, fault ..., status.
    e2e::RunResult control(const std::string& command) const;
    // The emulator's log: its add and remove lines and any finding.
    std::string log() const { return e2e::readText(m_dir.file("hidraw-pedal.log")); }
    // Waits until the log holds `line` `count` times.
    bool waitForLog(const std::string& line, int count = 1,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Lines of the log that report a deviation of a program from what a
    // real hidraw node takes ("finding: ...").
    std::string findings() const;

    const e2e::TempDir& dir() const { return m_dir; }
    // The node's pseudo-terminal, for changing its mode.
    std::string node(int index) const;

private:
    e2e::TempDir m_dir;
    std::unique_ptr<e2e::Background> m_emulator;
    std::string m_root;
};

// The environment of a window program (Tunedeck, Flashwell) on the bed: the
// bed's, the offscreen platform, its announcement lines and its settings
// and files in `dir`.
std::vector<std::string> windowEnvironment(const HidrawBed& bed, const e2e::TempDir& dir);

// Counts occurrences of `needle` in `text`.
int occurrences(const std::string& text, const std::string& needle);

} // namespace hidraw_test
