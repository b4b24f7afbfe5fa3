#pragma once
// An UpdaterView that keeps what the flow showed, and answers its questions
// from the test's script.
#include "flashwell/UpdaterFlow.h"

#include <deque>
#include <functional>

namespace flashwell::testing {

class RecordingUpdaterView : public UpdaterView {
public:
    void showMessage(const std::vector<std::string>& lines) override
    {
        if (messages.empty() || messages.back() != lines)
            messages.push_back(lines);
    }
    void showProgressBar(bool shown) override { progressBarShown = shown; }
    void setProgress(int percent) override
    {
        if (progressValues.empty() || progressValues.back() != percent)
            progressValues.push_back(percent);
        if (onProgress)
            onProgress(percent);
    }
    void setUpdateButton(bool on) override { updateButtonOn = on; }
    void showButtons(bool shown) override { buttonsShown = shown; }
    bool confirm(const std::string& question) override
    {
        questions.push_back(question);
        bool answer = answers.empty() ? false : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    std::optional<std::string> chooseFile() override { return chosenFile; }
    void reportFileNotOpened(const std::string& text) override { reports.push_back(text); }
    void closeProgram() override { ++closeRequests; }

    std::vector<std::string> lines() const { return messages.empty() ? std::vector<std::string>{} : messages.back(); }

    std::vector<std::vector<std::string>> messages;
    std::vector<int> progressValues;
    bool progressBarShown = false;
    bool updateButtonOn = false;
    bool buttonsShown = true;
    std::vector<std::string> questions;
    std::deque<bool> answers;
    std::optional<std::string> chosenFile;
    std::vector<std::string> reports; // files not opened, and why
    int closeRequests = 0;
    // Runs inside a poll each time it shows the progress.
    std::function<void(int)> onProgress;
};

// A clock the test moves by hand. Every poll reads it, so a test can wait
// for the next polls by its reads.
class ManualClock final : public FlowClock {
public:
    std::uint32_t nowMs() override
    {
        ++m_reads;
        return m_now.load();
    }
    void advance(std::uint32_t ms) { m_now += ms; }
    int reads() const { return m_reads.load(); }

private:
    std::atomic<std::uint32_t> m_now{1000};
    std::atomic<int> m_reads{0};
};

} // namespace flashwell::testing
