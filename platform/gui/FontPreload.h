#pragma once
// Loads the fonts on a thread of its own while the window system starts:
// the system's font configuration from the start, then Qt's font list once
// the application exists. The first text laid out waits for them only if
// they are not done by then.
//
//   FontPreload fonts;          // before the application
//   QApplication app(...);
//   fonts.applicationMade();
//   ...
//   fonts.finish();             // before the application goes
#include "base/WorkerThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform::gui {

class FontPreload {
public:
    FontPreload();
    ~FontPreload(); // finish()
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

    // The application exists: Qt's font list may be read.
    void applicationMade();
    // Waits for the thread. Qt's font list is not read any more once this
    // is called, also when the application was never made.
    void finish();

private:
    enum class Application { NotYet, Made, Gone };
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        Application application = Application::NotYet;
    };
    void tell(Application state);

    std::shared_ptr<Shared> m_shared;
    base::WorkerThread m_thread;
};

} // namespace platform::gui
