#include "platform/gui/FontPreload.h"

#include <QFontDatabase>
#include <QStringList>
#include <fontconfig/fontconfig.h>

namespace platform::gui {

namespace {
// Reading the font configuration and Qt's list takes milliseconds; a
// font directory on a dead network share could take longer, and is then
// left to finish on its own (it holds nothing of the application's).
constexpr std::chrono::milliseconds kFinishBound{2000};
} // namespace

FontPreload::FontPreload() : m_shared(std::make_shared<Shared>())
{
    m_thread = base::WorkerThread("fonts", [shared = m_shared] {
        FcInit();
        std::unique_lock<std::mutex> lock(shared->lock);
        shared->changed.wait(lock, [&] { return shared->application != Application::NotYet; });
        // Qt's font list is read under the lock, and only while the
        // application is there: a thread still reading the configuration
        // when its owner stops waiting never reads the list of an
        // application that has gone. (The font database itself is shared
        // by all threads and guarded by Qt.)
        if (shared->application == Application::Made)
            QFontDatabase::families();
    });
}

FontPreload::~FontPreload()
{
    finish();
}

void FontPreload::applicationMade()
{
    tell(Application::Made);
}

void FontPreload::finish()
{
    tell(Application::Gone); // waits for a list being read
    m_thread.stop(kFinishBound);
}

void FontPreload::tell(Application state)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        if (m_shared->application == Application::Gone)
            return;
        m_shared->application = state;
    }
    m_shared->changed.notify_all();
}

} // namespace platform::gui
