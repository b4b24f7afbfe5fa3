#pragma once
// Turns SIGTERM and SIGINT into a close request, so that a program told to
// stop (by a session ending, by a script) shuts down like a closed window
// does: its threads stopped, its window position kept, its ports closed, and
// a program that must not stop yet (a firmware write) decides when. Open
// boxes and menus are dismissed first, so that the request is not held
// behind them. Without a window that takes requests, the event loop ends.
// A signal that arrives before the loop runs (during a command-line update)
// does not cut that work short.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform::gui {

class QuitOnSignal : public QObject {
public:
    // One per process.
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

    // The window's close request; none ends the event loop.
    static void SetCloseRequest(std::function<void()> request);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform::gui
