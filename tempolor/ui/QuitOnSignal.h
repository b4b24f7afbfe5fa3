#pragma once
// Ends the event loop on SIGTERM and SIGINT, so that a program told to stop
// (by a session ending, by a script) closes its window and its MIDI ports
// like a closed window does, instead of leaving them to the MIDI system.
#include <QObject>

class QSocketNotifier;

namespace tempolor::ui {

class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    // One per process.
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace tempolor::ui
