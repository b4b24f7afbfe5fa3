// tunedeck: finds the tuner pedal, shows its versions and the updates the
// online service offers, and applies them.
//
// For the demo and the benchmarks, with TUNEDECK_ANNOUNCE=1 it prints
// "tunedeck: shown" once the window has painted and "tunedeck: updates N"
// each time the lists are shown; TUNEDECK_SNAPSHOT_DIR=FOLDER writes
// tunedeck-main.png there once updates are offered and, with
// TUNEDECK_SNAPSHOT_LOGIN=1, opens the login panel and writes
// tunedeck-login.png.
#include "base/ProgramHelp.h"
#include "framework/CWin32Panel.h"
#include "platform/gui/HostWindow.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/hid/HidBus.h"
#include "platform/process/ProgramSearch.h"
#include "platform/settings/SettingsStore.h"
#include "toolkit/CCToolkit.h"
#include "tunedeck/SkinLoader.h"
#include "tunedeck/SnapshotScript.h"
#include "tunedeck/TunedeckEditor.h"
#include "tunedeck/TunedeckProgram.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    if (argc > 1)
        return base::usageError(std::string("unknown argument ") + argv[1]);

    platform::gui::EventLoop loop(argc, argv);
    loop.LoadFontsInBackground();
    tunedeck::SkinLoader skins(platform::gui::EventLoop::LargestScreenScale());
    platform::gui::QtVectorPainter painter;
    toolkit::ToolkitStart({&skins, &painter});
    toolkit::SetToolkitText(0, tunedeck::kProgramName);

    platform::SettingsStore settings;
    tunedeck::TunedeckOptions options;
    options.bus = platform::systemHidBus();
    options.online.updater.fallback = platform::findProgram(tunedeck::kUpdaterProgram, platform::ownExecutableFolder());
    const bool announce = [] {
        const char* a = std::getenv("TUNEDECK_ANNOUNCE");
        return a && std::strcmp(a, "1") == 0;
    }();
    tunedeck::SnapshotScript snapshots = tunedeck::SnapshotScript::FromEnvironment();
    tunedeck::TunedeckEditor* editor = nullptr;
    options.observe = [&](tunedeck::TunedeckEvent event, int value) {
        if (event != tunedeck::TunedeckEvent::ListsShown)
            return;
        if (announce) {
            std::printf("tunedeck: updates %d\n", value);
            std::fflush(stdout);
        }
        if (editor)
            snapshots.ListsShown(*editor, value);
    };

    framework::CWin32Panel panel(settings, tunedeck::programWindow(), [&](framework::CAudioEffect& effect) {
        auto made = std::make_unique<tunedeck::TunedeckEditor>(effect, settings, options);
        editor = made.get();
        return made;
    });
    platform::gui::HostWindow* window = panel.createMainWindow();
    if (!window) {
        std::fprintf(stderr, "tunedeck: the window cannot be opened (is there a display?)\n");
        toolkit::ToolkitStop();
        return 1;
    }
    if (announce)
        window->WhenFirstPainted([] {
            std::printf("tunedeck: shown\n");
            std::fflush(stdout);
        });
    const int code = loop.Run();
    panel.destroyWindow();
    toolkit::ToolkitStop();
    return code;
}
