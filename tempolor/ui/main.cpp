// Tempolor: the window for the MIDI metronome's firmware and tempo maps.
//
//   tempolor           the window
//   tempolor FILE.tpl  the window, with the tempo-map backup FILE loaded into
//                      the tempo-map tab once the metronome is connected
#include "base/ProgramHelp.h"
#include "base/Trace.h"
#include "base/WorkerThread.h"
#include "platform/gui/FontPreload.h"
#include "platform/gui/QuitOnSignal.h"
#include "platform/gui/SessionBusPreload.h"
#include "tempolor/common/Log.h"
#include "tempolor/midi/MidiTransport.h"
#include "tempolor/ui/ApplicationClass.h"
#include "tempolor/ui/PulsaronSync.h"
#include "tempolor/ui/WindowSnapshots.h"

#include <QLocale>
#include <QTranslator>

using namespace tempolor;
using namespace tempolor::ui;

namespace {
// A MIDI system that never answers is not waited for at the end.
constexpr std::chrono::milliseconds kMidiSystemStopBound{100};
} // namespace

int main(int argc, char** argv)
{
    base::traceStartMark("main");
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    // Opening the MIDI system (a JACK client) takes longer than putting the
    // window up: it starts first, on a thread of its own, and the window's
    // MIDI service takes the transport from there.
    base::WorkerThread midiSystem("MIDI system", [] { midi::defaultTransport(); });
    platform::gui::FontPreload fonts;
    applicationClass app(argc, argv);
    fonts.applicationMade();
    platform::gui::SessionBusPreload bus;
    base::traceStartMark("application made");
    platform::gui::QuitOnSignal quitOnSignal;
    QApplication::setApplicationName(QStringLiteral("Tempolor"));
    QApplication::setDesktopFileName(QStringLiteral("tempolor"));
    QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("tempolor"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QApplication::installTranslator(&translator);

    int code = 0;
    {
        base::traceStartMark("translations");
        PulsaronSync window;
        base::traceStartMark("window made");
        new WindowSnapshots(&window); // owned by the window
        // SIGTERM and SIGINT close the window as its close button does.
        platform::gui::QuitOnSignal::SetCloseRequest([&window] { window.close(); });
        window.show();
        base::traceStartMark("window shown");
        // Qt has taken its own options out: what is left names a backup.
        const QStringList arguments = QApplication::arguments();
        if (arguments.size() == 2 && !arguments.at(1).startsWith(QLatin1Char('-')))
            window.holdBackup(arguments.at(1));
        code = app.exec();
        platform::gui::QuitOnSignal::SetCloseRequest(nullptr);
    }
    bus.finish();
    fonts.finish();
    midiSystem.stop(kMidiSystemStopBound);
    // The window has stopped its threads; one still stuck in the MIDI
    // system is not waited for long.
    return base::leaveProcess(code);
}
