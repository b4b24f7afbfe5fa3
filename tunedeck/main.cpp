// tunedeck: finds the tuner pedal, shows its versions and the updates the
// online service offers, and applies them.
//
// For the demo, the benchmarks and the end-to-end tests, with
// TUNEDECK_ANNOUNCE=1 it prints "tunedeck: shown" once the window has
// painted, "tunedeck: updates N" each time the lists are shown, and
// "tunedeck: status TEXT", "tunedeck: firmware TEXT" and "tunedeck: error
// TEXT" when the status line or the firmware line changes or an error box
// opens; TUNEDECK_SNAPSHOT_DIR=FOLDER writes
// tunedeck-main.png there once updates are offered and, with
// TUNEDECK_SNAPSHOT_LOGIN=1, opens the login panel and writes
// tunedeck-login.png.
#include "base/EnvironmentFlag.h"
#include "base/ProgramHelp.h"
#include "base/Trace.h"
#include "base/WorkerThread.h"
#include "framework/BuiltInSkinLoader.h"
#include "framework/CWin32Panel.h"
#include "online/FirmwareHandoff.h"
#include "platform/gui/HostWindow.h"
#include "platform/gui/VectorPainter.h"
#include "platform/hid/HidBus.h"
#include "platform/paths/AppDataFolder.h"
#include "platform/process/ProgramSearch.h"
#include "platform/settings/SettingsStore.h"
#include "toolkit/CCToolkit.h"
#include "tunedeck/Announcer.h"
#include "tunedeck/SnapshotScript.h"
#include "tunedeck/TunedeckEditor.h"
#include "tunedeck/TunedeckProgram.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    base::traceStartMark("main");
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    if (argc > 1)
        return base::usageError(std::string("unknown argument ") + argv[1]);

    platform::gui::EventLoop loop(argc, argv);
    base::traceStartMark("event loop made");
    framework::BuiltInSkinLoader skins(skins::tunedeckPixels, platform::gui::EventLoop::LargestScreenScale());
    const auto painter = platform::gui::MakeVectorPainter();
    toolkit::ToolkitStart({&skins, painter.get()});
    toolkit::SetToolkitText(0, tunedeck::kProgramName);

    online::removeLeftBehindFirmware(platform::applicationDataFolder());

    platform::SettingsStore settings;
    tunedeck::TunedeckOptions options;
    options.bus = platform::systemHidBus();
    options.online.updater.fallback = platform::findProgram(tunedeck::kUpdaterProgram, platform::ownExecutableFolder());
    const bool announce = base::environmentFlag("TUNEDECK_ANNOUNCE");
    tunedeck::Announcer announcer(stdout);
    tunedeck::SnapshotScript snapshots = tunedeck::SnapshotScript::FromEnvironment();
    tunedeck::TunedeckEditor* editor = nullptr;
    options.observe = [&](tunedeck::TunedeckEvent event, int value, const std::string& text) {
        if (event == tunedeck::TunedeckEvent::ListsShown && editor)
            snapshots.ListsShown(*editor, value);
        if (announce)
            announcer.Announce(event, value, text);
    };

    framework::CWin32Panel panel(settings, tunedeck::programWindow(), [&](framework::CAudioEffect& effect) {
        auto made = std::make_unique<tunedeck::TunedeckEditor>(effect, settings, options);
        editor = made.get();
        return made;
    });
    base::traceStartMark("settings read");
    platform::gui::HostWindow* window = panel.createMainWindow();
    if (!window) {
        std::fprintf(stderr, "tunedeck: the window cannot be opened (is there a display?)\n");
        toolkit::ToolkitStop();
        return 1;
    }
    window->WhenFirstPainted([&] {
        base::traceStartMark("first frame painted");
        if (announce)
            announcer.Shown();
    });
    const int code = loop.Run();
    panel.destroyWindow();
    toolkit::ToolkitStop();
    return base::leaveProcess(code);
}
