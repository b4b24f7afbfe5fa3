// Flashing a 256 KB image through Flashwell's window: the page, its worker
// and its 50 ms display poll on the offscreen platform, the in-process pedal
// behind a bus that lets one output report through per millisecond. The time
// from the update button to "Update successful." against frame count x 1 ms
// (target: within 5%, as the bare write reaches).
#include "assets/skins/Skins.h"
#include "bench/flashwell/BenchBus.h"
#include "flashwell/FlashwellEditor.h"
#include "flashwell/UpdaterStartup.h"
#include "framework/BuiltInSkinLoader.h"
#include "framework/CWin32Panel.h"
#include "platform/gui/HostWindow.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/settings/SettingsStore.h"
#include "sim/pedal/InProcessPedalBus.h"
#include "toolkit/CCToolkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fstream>

namespace {

// The hotplug starter below ignores the callback it is given and returns this empty notifier, so
// no hotplug callback is wired to the window from here.
struct NoNotifier : platform::HotplugNotifier {};

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is built, because the platform is chosen when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;

    constexpr std::size_t kImageSize = 256 * 1024;
    std::vector<std::uint8_t> image(kImageSize);
    // Byte i is (i*31 + i/1024) mod 256; for example i 1025 gives 31776 mod 256 = 32.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + (i >> 10));
    const auto file = flashwell::packSfu({0x2368, 0x8002, "Tuner Pedal", {1, 4, 0}}, image);
    const std::string path = dir.filePath("fw.sfu").toStdString();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    sim::PedalOptions pedalOptions;
    pedalOptions.updateMode = true;
    pedalOptions.firmware = {1, 0, 0};
    // The bus is kept as a shared_ptr here as well as in options, so main can later reset it and
    // read its frame count.
    auto bus = std::make_shared<flashwell_bench::BenchBus>(
        std::make_shared<sim::InProcessPedalBus>(std::make_shared<sim::SharedPedal>(pedalOptions)));

    framework::BuiltInSkinLoader skins(skins::flashwellPixels);
    platform::gui::QtVectorPainter painter;
    // Must come before the panel exists; it is paired with ToolkitStop, which runs only after the
    // panel has been destroyed.
    toolkit::ToolkitStart({&skins, &painter});
    platform::SettingsStore settings(dir.filePath("registry.reg").toStdString());
    flashwell::FlashwellEditor* editor = nullptr;
    flashwell::FlashwellOptions options;
    options.bus = bus;
    // The factory records a raw pointer to the editor, which the panel owns. That pointer, and the
    // flow taken from it, stay valid only until panel.reset().
    auto panel = std::make_unique<framework::CWin32Panel>(
        settings, framework::ProgramWindow{flashwell::kSettingsKey, flashwell::kWindowTitle, flashwell::kWindowClass},
        [&](framework::CAudioEffect& effect) {
            auto made = std::make_unique<flashwell::FlashwellEditor>(effect, settings, options);
            editor = made.get();
            return made;
        });
    panel->setHotplugStarter([](platform::HotplugCallback) { return std::make_unique<NoNotifier>(); });
    // The quit callback does nothing, so a quit request from the window does not end the
    // benchmark.
    panel->setQuit([](int) {});
    // editor stays null if the factory never ran during window creation.
    if (!panel->createMainWindow() || !editor) {
        std::fprintf(stderr, "bench: no window\n");
        return 1;
    }
    flashwell::UpdaterFlow& flow = editor->page()->flow();
    flow.openFile(path);
    // qWaitFor keeps the Qt event loop running, so the page's worker and its poll can make
    // progress while main waits.
    if (!QTest::qWaitFor([&] { return flow.present(); }, 5000)) {
        std::fprintf(stderr, "bench: the simulated pedal did not show\n");
        return 1;
    }

    // Counting and pacing restart only after the pedal is present, so the frames counted, and the
    // 1 ms slots, cover the update alone.
    bus->reset(true);
    QElapsedTimer timer;
    timer.start();
    flow.updatePressed();
    // kRestored is taken as the end of the update; if it is not reached within 60 s, the run
    // counts as failed.
    const bool finished =
        QTest::qWaitFor([&] { return flow.displayState() == flashwell::UpdaterFlow::kRestored; }, 60000);
    const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!finished || !flow.result()) {
        std::fprintf(stderr, "bench: the update did not succeed\n");
        return 1;
    }
    // With one frame per millisecond, the frame count is the ideal time in ms; for example 2100
    // frames allows at most 2205 ms for a ratio within 1.05.
    const double limit = static_cast<double>(bus->frames());
    const double ratio = wall / limit;
    std::printf("256 KB through the window, paced 1 frame per ms: %9.1f ms, frame count x 1 ms = %9.1f ms, "
                "ratio %.4f (%s 1.05)\n",
                wall, limit, ratio, ratio <= 1.05 ? "within" : "OVER");
    panel.reset();
    toolkit::ToolkitStop();
    // Exits 2 when only the timing target is missed, and 1 for setup or update failures.
    return ratio <= 1.05 ? 0 : 2;
}
