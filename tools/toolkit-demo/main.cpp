// A page built only from the toolkit core: a background, bitmaps from a
// strip, a translucent badge, text and a fade. Its skins are drawn here at
// 1x and 2x into PNG files and read back through the skin loader, as the
// programs' skins are.
// Usage: toolkit-demo [--snapshot FILE.png]   (writes the picture and exits)
#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"
#include "tools/demo-window/DemoWindow.h"
#include "tools/skin-writer/SkinWriter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <functional>

namespace {

using namespace toolkit;

// Skin ids shared by the painters below and the page objects: 200 is drawn at the page's 640 x 440
// size, 206 is the three-frame button strip and 301 is the badge.
enum : uint32_t { kBackground = 200, kButtons = 206, kBadge = 301 };

using tools::WriteSkin;

// Every WriteSkin call runs even after an earlier one fails, because &= on bool does not
// short-circuit; the result is true only when all three succeed.
bool MakeSkins(const QString& folder)
{
    bool ok = true;
    {
        // The boxes and captions match where DemoPage places its objects. The left box (20..310 by
        // 60..260) holds the buttons at y 110, the right box the label and badge, and the lower
        // box the three faded buttons at y 330.
        ok &= WriteSkin(folder, kBackground, 640, 440, [](QPainter& p) {
            QLinearGradient g(0, 0, 0, 440);
            g.setColorAt(0, QColor(34, 40, 52));
            g.setColorAt(1, QColor(18, 22, 30));
            p.fillRect(QRectF(0, 0, 640, 440), g);
            p.setPen(QPen(QColor(70, 82, 104), 1));
            p.setBrush(QColor(26, 31, 41));
            // Rectangles start on .5 so the 1-pixel pen lies on pixel centres. Each edge then
            // covers one pixel column instead of blurring across two.
            p.drawRoundedRect(QRectF(20.5, 60.5, 290, 200), 8, 8);
            p.drawRoundedRect(QRectF(330.5, 60.5, 290, 200), 8, 8);
            p.drawRoundedRect(QRectF(20.5, 280.5, 600, 130), 8, 8);
            QFont title("Arial");
            title.setPixelSize(22);
            title.setBold(true);
            p.setFont(title);
            p.setPen(QColor(230, 236, 245));
            p.drawText(QRectF(24, 14, 500, 36), Qt::AlignVCenter | Qt::AlignLeft, "Toolkit core");
            QFont small("Arial");
            small.setPixelSize(13);
            p.setFont(small);
            p.setPen(QColor(150, 165, 190));
            p.drawText(QRectF(36, 66, 260, 22), Qt::AlignVCenter, "Frames of one strip");
            p.drawText(QRectF(346, 66, 260, 22), Qt::AlignVCenter, "Translucent bitmap over text");
            p.drawText(QRectF(36, 286, 560, 22), Qt::AlignVCenter, "Fades: disabled, half way, enabled");
        });
        // Three 30 x 30 frames: normal, highlighted, pressed.
        ok &= WriteSkin(folder, kButtons, 90, 30, [](QPainter& p) {
            const QColor fills[3] = {QColor(64, 132, 220), QColor(96, 164, 250), QColor(40, 96, 170)};
            for (int i = 0; i < 3; ++i) {
                p.setPen(QPen(QColor(255, 255, 255, 90), 1));
                p.setBrush(fills[i]);
                // Each frame is a 30-pixel cell offset by i * 30. Frame 2's circle spans x 61.5 to
                // 88.5, which leaves room for the pen inside its cell.
                p.drawEllipse(QRectF(i * 30 + 1.5, 1.5, 27, 27));
                p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
                // The cross runs from 10 to 20 on both axes, so it is centred on the cell's middle
                // at 15, 15.
                p.drawLine(QPointF(i * 30 + 10, 10), QPointF(i * 30 + 20, 20));
                p.drawLine(QPointF(i * 30 + 20, 10), QPointF(i * 30 + 10, 20));
            }
        });
        ok &= WriteSkin(folder, kBadge, 120, 80, [](QPainter& p) {
            // The radius of 60 reaches the ellipse's left and right edges, where alpha falls to 0.
            // The centre is at alpha 230, so no part of the bitmap is fully opaque.
            QRadialGradient g(60, 40, 60);
            g.setColorAt(0, QColor(255, 170, 60, 230));
            g.setColorAt(1, QColor(255, 120, 40, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(QRectF(0, 0, 120, 80));
        });
    }
    return ok;
}

// One frame of the button strip.
struct Button : CCPageObject {
    // The rectangle is one 30 x 30 frame, matching a cell of the kButtons strip.
    Button(CCPoint at, int frame) : CCPageObject({at.x, at.y, at.x + 30, at.y + 30}), frame(frame)
    {
        // The strip is taken from the cache split into 3 frames and handed back in the destructor,
        // so the two calls stay paired.
        strip = GetBitmapCache()->GetStripByFrameCount(kButtons, 3, true);
    }
    ~Button() override { GetBitmapCache()->Release(strip); }
    // Draws only the chosen frame, with its top-left at the object's corner.
    void Draw(CCDrawContext& ctx) override { ctx.DrawFrame(strip, {rect.left, rect.top}, frame); }
    CCImageStrip* strip = nullptr;
    int frame;
};

struct Label : CCPageObject {
    // Keeps the pointer rather than a copy, so the text must outlive the label; every caller here
    // passes a string literal.
    Label(CCRect r, const char* t, int size) : CCPageObject(r), text(t), size(size) {}
    void Draw(CCDrawContext& ctx) override { ctx.DrawSimpleText(text, rect, {235, 240, 250, 255}, size, kAlignCentre); }
    const char* text;
    int size;
};

struct Badge : CCPageObject {
    explicit Badge(CCPoint at) : CCPageObject({at.x, at.y, at.x + 120, at.y + 80})
    {
        // The rectangle is the badge skin's 120 x 80 size, so drawing the bitmap at the top-left
        // covers it exactly.
        background = GetBitmapCache()->GetBitmap(kBadge, true);
    }
    void Draw(CCDrawContext& ctx) override { ctx.DrawBitmap(background, {rect.left, rect.top}); }
};

// Reports when its fade has ended.
struct FadingButton : Button {
    using Button::Button;
    std::function<void()> onDone;
    // Runs onDone only for a fade-done message and only when one is set, and returns false for
    // every message.
    bool HandleMessage(CCMsg& m) override
    {
        if (m.type == kMsgFadeDone && onDone)
            onDone();
        return false;
    }
};

struct DemoPage : CCPage {
    // Page id 101, sized like the kBackground skin so that skin fills it as the background.
    DemoPage() : CCPage(101, {0, 0, 640, 440}, kBackground) {}
    void Build() override
    {
        for (int i = 0; i < 3; ++i)
            AddChild(new Button({60 + i * 80, 110}, i));
        // The caption's 40..290 span is centred under the buttons at x 60, 140 and 220.
        AddChild(new Label({40, 160, 290, 190}, "normal  ·  hover  ·  pressed", 10));
        AddChild(new Label({345, 110, 605, 160}, "Sharp at 1x and 2x", 16));
        // The badge covers 420..540 by 100..180, so it overlaps the label's 345..605 by 110..160
        // and is added after it.
        AddChild(new Badge({420, 100}));
        auto* disabled = new Button({150, 330}, 0);
        AddChild(disabled);
        // The lower row shows three kinds of faint button: disabled with 48 here, a fixed alpha of
        // 150 set directly on the next button, and a watched fade.
        disabled->SetEnabled(false, 48);
        half = new Button({300, 330}, 0);
        AddChild(half);
        half->alpha = 150;
        fading = new FadingButton(CCPoint{450, 330}, 0);
        AddChild(fading);
        // Starts disabled; main enables it again after a delay so a fade runs and reports its end.
        fading->SetEnabled(false, 48);
    }
    Button* half = nullptr;
    FadingButton* fading = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    demo_window::DemoSetup setup;
    setup.program = "toolkit-demo";
    setup.title = "Toolkit demo";
    setup.writeSkins = [](const std::string& folder) { return MakeSkins(QString::fromStdString(folder)); };
    setup.build = [](CCPageManager& manager, std::function<void()> ready) {
        // fading is only assigned in Build, so the next line needs Build to have run by the time
        // AddChild returns.
        auto* page = new DemoPage;
        manager.AddChild(page);
        // The picture once the fade has ended and been presented.
        page->fading->onDone = std::move(ready);
        // onDone is already set when, 300 ms later, the button is enabled; its fade then runs and
        // the fade-done message calls ready.
        QTimer::singleShot(300, [page] { page->fading->SetEnabled(true); });
    };
    return demo_window::Run(argc, argv, setup);
}
