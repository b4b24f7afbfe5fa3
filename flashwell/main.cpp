// flashwell: writes a firmware file into the pedal through its bootloader.
//
//   flashwell                                   the updater window
//   flashwell FILE.sfu                          the window with the file opened,
//                                               as "Open File" would
//   flashwell -path:FILE -id:vid_XXXX&pid_XXXX  the window, updating at once
//                                               and closing when done
//   flashwell --headless -path:FILE -id:...     the same update without a window
//
// Exits with 0 only after a successful command-line update, or when it
// handed its file to the window already open. A start without arguments
// while the window is open brings that window to the front and exits with 1;
// a start with a file hands the file to that window, which opens it and
// comes to the front.
//
// For the demo, benchmarks and tests: with FLASHWELL_ANNOUNCE=1 it prints
// "flashwell: shown" once the window has painted and "flashwell: raised"
// when another start brought it to the front.
#include "assets/skins/Skins.h"
#include "base/EnvironmentFlag.h"
#include "base/ProgramHelp.h"
#include "base/Trace.h"
#include "base/WorkerThread.h"
#include "flashwell/CommandLine.h"
#include "flashwell/FlashwellEditor.h"
#include "flashwell/HandedOverFirmware.h"
#include "flashwell/HeadlessUpdate.h"
#include "flashwell/OpenRequests.h"
#include "flashwell/UpdaterStartup.h"
#include "framework/BuiltInSkinLoader.h"
#include "framework/CWin32Panel.h"
#include "platform/gui/HostWindow.h"
#include "platform/gui/VectorPainter.h"
#include "platform/hid/HidBus.h"
#include "platform/settings/SettingsStore.h"
#include "toolkit/CCToolkit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace flashwell;

// A start with a file that the window already open took over.
constexpr int kHandedToRunningInstance = 0;

int runHeadless(const std::vector<std::string>& arguments)
{
    CommandLineRequest request = parseCommandLine(joinArguments(arguments));
    if (!request.complete()) {
        std::cerr << "flashwell: --headless needs both -path:FILE and -id:vid_XXXX&pid_XXXX\n";
        return exitCodeFor(RunOutcome::Interactive);
    }
    const auto handedOver = takeHandedOverFirmware(request);
    const RunOutcome outcome = runHeadlessUpdate(platform::systemHidBus(), request, std::cout);
    leaveHandedOverFirmware(handedOver);
    return base::leaveProcess(exitCodeFor(outcome));
}

bool hasValue(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Without any display the window system cannot even start.
bool displayAvailable()
{
    return hasValue("DISPLAY") || hasValue("WAYLAND_DISPLAY") || hasValue("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv)
{
    base::traceStartMark("main");
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    const std::vector<std::string> arguments(argv, argv + argc);
    if (argc >= 2 && std::strcmp(argv[1], "--headless") == 0)
        return runHeadless(arguments);

    // Taken before anything can fail, so that every ending below leaves it.
    const auto handedOver = takeHandedOverFirmware(parseCommandLine(argc > 1 ? joinArguments(arguments) : ""));
    const auto leave = [&handedOver](int code) {
        leaveHandedOverFirmware(handedOver);
        return code;
    };

    if (!displayAvailable()) {
        std::fprintf(stderr, "flashwell: no display for the window (use --headless for a command-line update)\n");
        return leave(exitCodeFor(RunOutcome::StartupFailed));
    }

    // One interactive instance: a plain start or one with a file yields to
    // a running one.
    const std::optional<std::string> file = fileToOpen(arguments);
    const StartKind kind = file ? StartKind::OpenFile : argc > 1 ? StartKind::CommandLineUpdate : StartKind::Window;
    OpenRequests openRequests;
    std::unique_ptr<platform::SingleInstance> instance;
    // QZ_INSTANCE_TAG keeps test runs apart from each other and from the user's.
    std::string instanceName = kWindowClass;
    if (hasValue("QZ_INSTANCE_TAG"))
        instanceName += std::string("-") + std::getenv("QZ_INSTANCE_TAG");
    const auto onRaise = [&openRequests](const std::string& handedOver) {
        if (!handedOver.empty())
            openRequests.post(handedOver);
        openRequests.raise();
    };
    if (!claimInstance(kind, onRaise, instance, instanceName.c_str(), file.value_or(std::string())))
        return leave(kind == StartKind::OpenFile ? kHandedToRunningInstance : exitCodeFor(RunOutcome::SecondInstance));
    if (file)
        openRequests.post(*file);

    platform::gui::EventLoop loop(argc, argv);
    base::traceStartMark("event loop made");
    framework::BuiltInSkinLoader skinLoader(skins::flashwellPixels, platform::gui::EventLoop::LargestScreenScale());
    const auto painter = platform::gui::MakeVectorPainter();
    toolkit::ToolkitStart({&skinLoader, painter.get()});
    toolkit::SetToolkitText(0, "Flashwell");

    platform::SettingsStore settings;
    FlashwellOptions options;
    options.bus = platform::systemHidBus();
    options.openRequests = &openRequests;
    const bool announce = base::environmentFlag("FLASHWELL_ANNOUNCE");
    if (announce)
        options.raised = [] {
            std::printf("flashwell: raised\n");
            std::fflush(stdout);
        };
    FlashwellEditor* editor = nullptr;
    framework::CWin32Panel panel(settings, {kSettingsKey, kWindowTitle, kWindowClass},
                                 [&](framework::CAudioEffect& effect) {
                                     auto made = std::make_unique<FlashwellEditor>(effect, settings, options);
                                     editor = made.get();
                                     return made;
                                 });
    platform::gui::HostWindow* window = panel.createMainWindow();
    if (!window || !editor) {
        std::fprintf(stderr, "flashwell: the window cannot be opened (is there a display?)\n");
        panel.destroyWindow();
        toolkit::ToolkitStop();
        return leave(exitCodeFor(RunOutcome::StartupFailed));
    }
    window->WhenFirstPainted([announce] {
        base::traceStartMark("first frame painted");
        if (announce) {
            std::printf("flashwell: shown\n");
            std::fflush(stdout);
        }
    });

    // The process exit flag: the command-line update's outcome.
    std::atomic<bool> updated{false};
    const CommandLineRequest request =
        parseCommandLine(kind == StartKind::CommandLineUpdate ? joinArguments(arguments) : std::string());
    editor->startFromCommandLine(request, &updated);

    loop.Run();
    panel.destroyWindow();
    toolkit::ToolkitStop();
    instance.reset();
    return base::leaveProcess(
        leave(exitCodeFor(updated.load() ? RunOutcome::UpdateSucceeded : RunOutcome::Interactive)));
}
