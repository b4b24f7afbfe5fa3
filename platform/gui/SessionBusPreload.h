#pragma once
// Connects the application to the session bus on a thread of its own while
// the window is built. Qt's screen-reader bridge dials the session bus the
// first time a widget is named or shown, and the window thread waits for
// that: Qt starts a bus thread and connects (or finds that no bus is
// there). Begun right after the application is made, the bridge finds the
// connection made. Qt keeps one session connection per process, so this is
// the same connection the bridge and everyone else use.
//
//   QApplication app(...);
//   SessionBusPreload bus;      // after the application
//   ...
//   bus.finish();               // before the application goes
#include "base/WorkerThread.h"

namespace platform::gui {

class SessionBusPreload {
public:
    SessionBusPreload();
    ~SessionBusPreload(); // finish()
    SessionBusPreload(const SessionBusPreload&) = delete;
    SessionBusPreload& operator=(const SessionBusPreload&) = delete;

    // Waits a short while for the connection; a bus that does not answer is
    // left to Qt's own time-out on the thread, which holds nothing of the
    // caller's.
    void finish();

private:
    base::WorkerThread m_thread;
};

} // namespace platform::gui
