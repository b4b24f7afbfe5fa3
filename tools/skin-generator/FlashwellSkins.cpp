// Flashwell's skins: the updater page, its three buttons and the progress bar.
//
// The page's controls all sit in the upper left of the 640 x 440 window:
//   version label 180,49-279,65   message text 50,80-340,190
//   open button 364,78   update button 364,108   close 425,15 (30 x 30)
//   progress bar 40,206-249,224
// so the visible window is a 476 x 248 card at the top left; the rest of the
// page is magenta, which the window leaves transparent.
#include "tools/skin-generator/Artwork.h"

#include <QLinearGradient>

namespace skingen {

namespace {

using namespace colours;

const QRectF kCardShape(0, 0, 476, 248);
constexpr qreal kCardRadius = 12;
const QSize kButton(90, 26);

void drawPage(QPainter& p)
{
    windowBase(p, kCardShape, kCardRadius);
    firmwareGlyph(p, QRectF(10, 11, 28, 28));
    drawLabel(p, QRectF(42, 12, 300, 28), QStringLiteral("Flashwell Updater"), uiFont(19, true), kDeep,
              Qt::AlignLeft | Qt::AlignVCenter);
    // the version label draws the number at 180,49
    drawLabel(p, QRectF(42, 49, 130, 16), QStringLiteral("Updater version"), uiFont(12, false), kMuted,
              Qt::AlignLeft | Qt::AlignVCenter);
    // the message text's lines
    edgedRect(p, QRectF(40, 74, 310, 122), 6, kCard, kCardEdge);
    makerLogo(p, QPointF(270, 204));
}

void drawProgressFrame(QPainter& p)
{
    edgedRect(p, QRectF(0, 0, 209, 18), 9, QColor(234, 240, 245), kControlEdge);
}

void drawProgressBar(QPainter& p)
{
    const QRectF r(0, 0, 203, 12);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(70, 164, 206));
    g.setColorAt(1, QColor(30, 112, 156));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, 6, 6);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRectF(3, 1, 197, 4), 2, 2);
    p.restore();
}

} // namespace

QImage flashwellIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 48.0;
    windowBase(p, QRectF(2 * unit, 2 * unit, 44 * unit, 44 * unit), 9 * unit);
    firmwareGlyph(p, QRectF(8 * unit, 7 * unit, 32 * unit, 32 * unit));
    return icon;
}

SkinSet flashwellSkins()
{
    SkinSet set;
    set.folder = QStringLiteral("flashwell");
    Skin page = makeSkin(200, QStringLiteral("updater page"), QSize(640, 440), [](QPainter& p, int) { drawPage(p); });
    page.page = true;
    page.windowShape = kCardShape;
    page.windowRadius = kCardRadius;
    set.skins.push_back(page);

    set.skins.push_back(
        makeSkin(202, QStringLiteral("progress bar"), QSize(203, 12), [](QPainter& p, int) { drawProgressBar(p); }));
    set.skins.push_back(makeSkin(203, QStringLiteral("progress frame"), QSize(209, 18),
                                 [](QPainter& p, int) { drawProgressFrame(p); }));
    // Buttons: frame 0 lit (pointer over it, or the update button while a
    // device is there), 1 normal, 2 pressed.
    set.skins.push_back(makeSkin(
        204, QStringLiteral("update"), kButton,
        [](QPainter& p, int f) {
            textButton(p, QRectF(QPointF(0, 0), kButton), QStringLiteral("Update"), ButtonLook::Primary, f);
        },
        3));
    set.skins.push_back(makeSkin(
        205, QStringLiteral("open"), kButton,
        [](QPainter& p, int f) {
            textButton(p, QRectF(QPointF(0, 0), kButton), QStringLiteral("Open File"), ButtonLook::Secondary, f);
        },
        3));
    set.skins.push_back(makeSkin(
        206, QStringLiteral("close"), QSize(30, 30), [](QPainter& p, int f) { closeButton(p, QPointF(15, 15), 11, f); },
        3));
    set.skins.push_back(cursorSkin());
    return set;
}

} // namespace skingen
