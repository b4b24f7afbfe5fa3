// The event loop reads the fonts on a thread of its own while the program
// builds its window: text measured at once on the window thread waits for it
// and sees the system's fonts, and a loop that goes at once joins the thread.
#include "platform/gui/HostWindow.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(EventLoop, TextMeasuredWhileTheFontsAreReadSeesTheSystemFonts)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "event_loop_tests";
    char* argv[] = {name, nullptr};
    platform::gui::EventLoop loop(argc, argv);
    // At once, while the loop's thread may still be reading.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("Firmware Version: 1.2.00"));
    EXPECT_GT(width, 60);
    EXPECT_LT(width, 240);
    // "Arial" is served by an installed face (a metric-compatible one here).
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Liberation Sans")));
}

} // namespace
