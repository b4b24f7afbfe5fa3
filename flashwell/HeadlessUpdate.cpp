#include "flashwell/HeadlessUpdate.h"

#include <ostream>

namespace flashwell {
namespace {

// Prints what the page would show: each new message, and during an update
// the progress whenever it changed (it falls back when a write restarts).
class ConsoleView final : public UpdaterView {
public:
    explicit ConsoleView(std::ostream& out) : m_out(out) {}

    void showMessage(const std::vector<std::string>& lines) override
    {
        if (lines == m_lines)
            return;
        m_lines = lines;
        // Progress belongs to the "Updating" message.
        m_updating = !lines.empty() && lines.front().rfind("Updating", 0) == 0;
        m_percent = -1;
        for (const auto& line : lines)
            m_out << line << '\n';
        m_out.flush();
    }
    void showProgressBar(bool) override {}
    void setProgress(int percent) override
    {
        if (!m_updating || percent == m_percent)
            return;
        m_percent = percent;
        m_out << "Progress: " << percent << "%" << std::endl;
    }
    void setUpdateButton(bool) override {}
    void showButtons(bool) override {}
    bool confirm(const std::string&) override { return false; }
    std::optional<std::string> chooseFile() override { return std::nullopt; }
    void reportFileNotOpened(const std::string& text) override { m_out << text << std::endl; }
    void closeProgram() override { m_closed = true; }

    bool closed() const { return m_closed; }

private:
    std::ostream& m_out;
    std::vector<std::string> m_lines;
    int m_percent = -1;
    bool m_updating = false;
    bool m_closed = false;
};

constexpr int kPollMs = 50;

} // namespace

FlowTiming headlessTiming()
{
    FlowTiming timing;
    timing.errorCloseMs = 0;
    return timing;
}

RunOutcome runHeadlessUpdate(std::shared_ptr<platform::HidBus> bus, const CommandLineRequest& request,
                             std::ostream& out, const FlowTiming& timing)
{
    if (!request.complete())
        return RunOutcome::Interactive;
    std::atomic<bool> succeeded{false};
    ConsoleView view(out);
    {
        UpdaterFlow flow(std::move(bus), view, timing);
        flow.useCommandLineTexts();
        flow.setResultTarget(&succeeded);
        flow.startFromCommandLine(*request.path, *request.identity);
        while (!view.closed()) {
            flow.waitForWorker(kPollMs);
            flow.poll();
        }
        // Leaving the flow sends a freshly written device back to its
        // firmware.
    }
    return succeeded.load() ? RunOutcome::UpdateSucceeded : RunOutcome::UpdateFailed;
}

} // namespace flashwell
