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

FontPreload::FontPreload()
{
    std::shared_future<bool> made = m_applicationMade.get_future().share();
    m_thread = base::WorkerThread("fonts", [made] {
        FcInit();
        // The font database is shared by all threads and guarded by Qt.
        if (made.get())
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
}

} // namespace platform::gui
