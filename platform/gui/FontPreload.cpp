#include "platform/gui/FontPreload.h"

#include <QFontDatabase>
#include <QStringList>
#include <fontconfig/fontconfig.h>

#include <mutex>

namespace platform::gui {

namespace {
// Reading the font configuration and Qt's list takes milliseconds; a
// font directory on a dead network share could take longer, and is then
// left to finish on its own (it holds nothing of the application's).
constexpr std::chrono::milliseconds kFinishBound{2000};
} // namespace

// Qt's font list is read under the lock, and only while the application
// is there: a thread still reading the configuration when its owner stops
// waiting (it is then left to finish on its own) never reads the list of
// an application that has gone.
struct FontPreload::Shared {
    std::mutex lock;
    bool applicationGone = false;
};

FontPreload::FontPreload() : m_shared(std::make_shared<Shared>())
{
    std::shared_future<bool> made = m_applicationMade.get_future().share();
    m_thread = base::WorkerThread("fonts", [made, shared = m_shared] {
        FcInit();
        if (!made.get())
            return;
        // The font database is shared by all threads and guarded by Qt.
        std::lock_guard<std::mutex> lock(shared->lock);
        if (!shared->applicationGone)
            QFontDatabase::families();
    });
}

FontPreload::~FontPreload()
{
    finish();
}

void FontPreload::applicationMade()
{
    if (m_told)
        return;
    m_told = true;
    m_applicationMade.set_value(true);
}

void FontPreload::finish()
{
    if (!m_told) {
        m_told = true;
        m_applicationMade.set_value(false);
    }
    m_thread.stop(kFinishBound);
    std::lock_guard<std::mutex> lock(m_shared->lock); // waits for a list being read
    m_shared->applicationGone = true;
}

} // namespace platform::gui
