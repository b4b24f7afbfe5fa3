#pragma once
// Ends the event loop on SIGTERM and SIGINT, so that a program told to stop
// (by a session ending, by a script) shuts down like a closed window does:
// its threads stopped, its window position kept, its ports closed. A signal
// that arrives before the loop runs (during a command-line update) does not
// cut that work short.
#include <QObject>

class QSocketNotifier;

namespace platform::gui {

class QuitOnSignal : public QObject {
public:
    // One per process.
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform::gui
