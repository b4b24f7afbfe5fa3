// Toolkit drawing figures against their floors:
//  - a full-page composite redraw (background and 30 translucent objects)
//    against one QPainter::drawImage of a premultiplied 640 x 440 image;
//  - one 30 x 30 button's fade step (no present), with heap allocations
//    counted;
//  - the CPU a shown, idle page uses over some seconds;
//  - a redraw of one updates-table row (tick box and two text cells) and of
//    one text field after its text changed, with heap allocations counted,
//    against QPainter::drawText of the same line.
// Run: bench_toolkit [--idle-seconds N] (offscreen when there is no display)
#include "bench/common/AllocationCounter.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/SurfaceWindow.h"
#include "toolkit/CCBitmap.h"
#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCDecodedImage.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCTextCtrl.h"
#include "toolkit/CCToolkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace toolkit;

// Pictures made in memory: an opaque background and translucent sprites.
struct BenchLoader : CCBitmapLoader {
    // Pictures are keyed by resource id and scale, so each scale needs its own entry.
    std::map<std::pair<uint32_t, int>, CCDecodedImage> images;
    // Copies a registered picture out and returns false for any id and scale pair that was never
    // put in the map.
    bool LoadResource(uint32_t id, int scale, CCDecodedImage& out) override
    {
        auto it = images.find({id, scale});
        if (it == images.end())
            return false;
        out = it->second;
        return true;
    }
    // Every picture here is made in memory, so encoded data is never accepted.
    bool Decode(const uint8_t*, size_t, CCDecodedImage&) override { return false; }
};

// Packs alpha into the top byte. Opaque pictures use 255; translucent ones ramp alpha across x,
// shifted by seed and wrapped. For example, w = 40 with seed 17 at x = 39 gives (255 + 17) % 256 =
// 16.
CCDecodedImage Picture(int w, int h, bool translucent, uint32_t seed)
{
    CCDecodedImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = translucent ? (x * 255 / std::max(w - 1, 1) + seed) % 256 : 255;
            image.pixels[y * w + x] = (a << 24) | ((x * 7 + seed) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | (seed & 0xFF);
        }
    return image;
}

// Draws its bitmap unscaled at the rect's top-left corner, reusing the page object's background
// field to hold it.
struct Sprite : CCPageObject {
    Sprite(CCRect r, CCBitmap* b) : CCPageObject(r) { background = b; }
    void Draw(CCDrawContext& ctx) override { ctx.DrawBitmap(background, {rect.left, rect.top}); }
};

// Each round times perRound calls and keeps their mean. The rounds are then sorted and the middle
// one returned: with 15 rounds, the eighth fastest.
template <typename Fn>
double MedianMicros(Fn&& fn, int rounds, int perRound)
{
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(rounds));
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i)
            fn();
        const auto t1 = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / perRound);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// A 640 x 440 page manager that draws into its own back buffer. The page uses picture 200, the
// opaque background registered in main. On it are 30 sprites and one 30 x 30 button.
struct Page {
    explicit Page(int scale) : manager({0, 0, 640, 440}), ctx(640, 440, scale)
    {
        manager.SetBackBuffer(&ctx);
        manager.SetDrawable(true);
        manager.SetLive(true);
        page = new CCPage(101, {0, 0, 640, 440}, 200);
        manager.AddChild(page);
        // Lays the sprites out six to a row, 100 px apart across and 80 px apart down. For
        // example, i = 7 gives col 1, row 1, so its left-top corner is (120, 100). Pictures 300 to
        // 302 take turns, and every other sprite has alpha 160.
        for (int i = 0; i < 30; ++i) {
            const int col = i % 6, row = i / 6;
            CCBitmap* b = GetBitmapCache()->GetBitmap(300 + i % 3, true);
            auto* s =
                new Sprite({20 + col * 100, 20 + row * 80, 20 + col * 100 + b->width, 20 + row * 80 + b->height}, b);
            s->alpha = i % 2 ? 255 : 160;
            page->AddChild(s);
        }
        button = new Sprite({300, 400, 330, 430}, GetBitmapCache()->GetBitmap(310, true));
        page->AddChild(button);
    }
    CCPageManager manager;
    CCDrawContext ctx;
    CCPage* page = nullptr;
    Sprite* button = nullptr;
};

// The main screen's updates table and status line on the page.
void ControlRedraws()
{
    // Uses scale 1, so the fonts and sizes match the Qt peer drawn below at pixel size.
    Page page(1);
    CCFont* dark = LookupFont({1, 0, 10, 0, {32, 32, 32, 255}}, "Arial");
    auto* table = new CCScrollingTable({29, 235, 599, 344});
    table->SetColumnWidths({130, 440});
    table->SetRowFont({1, 0, 10, 0, {32, 32, 32, 255}});
    table->SetTickBoxes(12, 5000, 2, {0, 2}, 1);
    page.page->AddChild(table);
    for (int i = 0; i < 6; ++i)
        table->AddRow({"Firmware", "Version 1.2.0" + std::to_string(i) + " for the tuner pedal"});
    auto* status = new CCTextCtrl(129, {46, 405, 616, 421}, 303);
    status->font = dark;
    page.page->AddChild(status);
    // A full paint first, so the timed work below redraws only the invalidated row or field.
    page.manager.RedrawAll();

    // A middle row, so its redraw starts from the page background behind the table.
    CCPageObject* row = table->Row(2);
    auto rowRedraw = [&] { row->Invalidate(false); };
    // Two texts of the same length, so the field's own buffer is reused.
    const char* texts[2] = {"Connected to network", "Checking for updates"};
    int which = 0;
    // Toggles which between 1 and 0, so every call changes the text and forces a redraw.
    auto fieldRedraw = [&] { status->SetText(texts[which ^= 1], true); };
    for (int i = 0; i < 50; ++i) {
        rowRedraw();
        fieldRedraw(); // fonts and glyphs cached before counting
    }
    // The count difference, divided by the 15 x 200 calls, gives allocations per redraw.
    long before = static_cast<long>(bench::allocationCount());
    const double rowUs = MedianMicros(rowRedraw, 15, 200);
    const double rowAllocs = (static_cast<long>(bench::allocationCount()) - before) / (15.0 * 200.0);
    before = static_cast<long>(bench::allocationCount());
    const double fieldUs = MedianMicros(fieldRedraw, 15, 200);
    const double fieldAllocs = (static_cast<long>(bench::allocationCount()) - before) / (15.0 * 200.0);

    // The peer: Qt drawing the same line of text onto an image.
    QImage target(640, 440, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    // Builds a new QPainter on every call, so the peer figure includes painter setup.
    const double qtUs = MedianMicros(
        [&] {
            QPainter p(&target);
            p.setFont(font);
            p.setPen(QColor(32, 32, 32));
            p.drawText(QRectF(46, 405, 570, 16), Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(texts[0]));
        },
        15, 200);
    std::printf("  peer: QPainter::drawText of one 20-character line: %.2f us\n", qtUs);
    std::printf("  one table row redrawn (tick box, two cells, from the page background): %.2f us, "
                "ratio to the peer %.2fx, heap allocations per redraw: %.3f (goal 0)\n",
                rowUs, rowUs / qtUs, rowAllocs);
    std::printf("  one text field redrawn after its text changed: %.2f us, ratio to the peer %.2fx, "
                "heap allocations per redraw: %.3f (goal 0)\n",
                fieldUs, fieldUs / qtUs, fieldAllocs);
}

// Measures the share of one core this process uses while a shown page sits with two timers
// running. It adds user and system CPU time from getrusage and divides by wall time. For example,
// 50 ms of CPU over 10 s is 50000 / (10000 * 1000) * 100 = 0.5%.
double IdleCpuPercent(int seconds)
{
    Page page(1);
    platform::gui::SurfaceWindow window(page.manager);
    window.show();
    // The editor's refresh timer and the program's poll keep running.
    window.StartTimer(8192, 20);
    window.StartTimer(4099, 500);
    // Let the first exposure and paint pass before measuring.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer wall;
    wall.start();
    // Ends the event loop after the requested seconds. The CPU spent in between is the idle
    // figure.
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    qApp->exec();
    getrusage(RUSAGE_SELF, &after);
    auto cpu = [](const rusage& r) {
        return r.ru_utime.tv_sec * 1e6 + r.ru_utime.tv_usec + r.ru_stime.tv_sec * 1e6 + r.ru_stime.tv_usec;
    };
    // Stops both timers before the window and page go out of scope.
    window.StopTimer(8192);
    window.StopTimer(4099);
    return (cpu(after) - cpu(before)) / (wall.elapsed() * 1000.0) * 100.0;
}

} // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform only when neither a display nor a platform has been
    // chosen.
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int idleSeconds = 10;
    // The flag counts only when a value follows it. A value that does not parse, or is below 1,
    // becomes 1 second.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--idle-seconds") == 0)
            idleSeconds = std::max(1, std::atoi(argv[i + 1]));
    QApplication app(argc, argv);

    BenchLoader loader;
    platform::gui::QtVectorPainter painter;
    // Registers every picture at both scales, each side scaled, so scale 2 pictures hold four
    // times the pixels.
    for (int scale : {1, 2}) {
        loader.images[{200, scale}] = Picture(640 * scale, 440 * scale, false, 3);
        for (int i = 0; i < 3; ++i)
            loader.images[{300 + uint32_t(i), scale}] =
                Picture((40 + 10 * i) * scale, (30 + 5 * i) * scale, true, 17 * i);
        loader.images[{310, scale}] = Picture(30 * scale, 30 * scale, true, 99);
        loader.images[{5000, scale}] = Picture(20 * scale, 10 * scale, true, 41);
        loader.images[{303, scale}] = Picture(580 * scale, 16 * scale, false, 7);
    }
    // Starts the toolkit only after the loader holds every picture, since each Page fetches
    // bitmaps from the cache as it is built.
    ToolkitStart({&loader, &painter});

    // The floor: one premultiplied 640 x 440 image drawn onto another.
    QImage source(640, 440, QImage::Format_ARGB32_Premultiplied);
    QImage target(640, 440, QImage::Format_ARGB32_Premultiplied);
    source.fill(QColor(40, 80, 120, 160));
    target.fill(QColor(10, 20, 30, 255));
    const double floorUs = MedianMicros(
        [&] {
            QPainter p(&target);
            p.drawImage(0, 0, source);
        },
        15, 40);

    std::printf("Toolkit drawing (median of 15 rounds)\n");
    std::printf("  floor: QPainter::drawImage of a premultiplied 640x440 image: %.1f us\n", floorUs);
    // Builds a new page for each scale and times full redraws only, with no present.
    for (int scale : {1, 2}) {
        Page page(scale);
        const double redrawUs = MedianMicros([&] { page.manager.RedrawAll(); }, 15, 40);
        std::printf("  full-page composite, background + 30 translucent objects, scale %d: %.1f us  "
                    "ratio to floor %.2fx%s\n",
                    scale, redrawUs, redrawUs / floorUs, scale == 1 ? " (goal <= 3x)" : " (4x the pixels)");
    }
    {
        Page page(1);
        page.manager.RedrawAll();
        // A uint8_t wraps from 255 to 0, so alpha keeps changing however many steps run.
        uint8_t a = 0;
        auto step = [&] {
            page.button->alpha = a++;
            page.button->Invalidate(true);
        };
        // Warm-up steps outside the count, so one-time caching does not show as allocations.
        for (int i = 0; i < 100; ++i)
            step();
        const long allocBefore = static_cast<long>(bench::allocationCount());
        const double stepUs = MedianMicros(step, 15, 400);
        // Divided below by the 15 x 400 timed steps to give allocations per step.
        const long allocs = static_cast<long>(bench::allocationCount()) - allocBefore;
        std::printf("  one 30x30 button fade step (composite from the page background, no present): %.2f us "
                    "(goal <= 20 us), heap allocations per step: %.3f (goal 0)\n",
                    stepUs, allocs / (15.0 * 400.0));
    }
    ControlRedraws();
    const double idle = IdleCpuPercent(idleSeconds);
    std::printf("  idle page with its 20 ms and 500 ms timers, %d s: %.2f%% of a core (goal <= 1%%)\n", idleSeconds,
                idle);
    // Runs after every Page has gone out of scope.
    ToolkitStop();
    return 0;
}
