// Tunedeck's skins: the main page, its buttons and tick box, the scroll bar
// pieces of the updates table, and the login panel with its field and buttons.
//
// The page's controls sit at fixed places (left, top in page pixels); the
// panes and titles of the background are laid out around them so that no
// control draws over a title, a frame or the logo:
//   account button 19,16   account line 155,19-400,35   close 613,4 (30 x 30)
//   refresh 513,38 (20 x 20)   pictures 19,65-59,105 and 61,65-201,105
//   product lines 29,120-194,168   help links 222,75-602,190
//   updates table 29,235-599,344 with scroll bars to 614 and 359
//   apply button 19,366   status icon 23,404-43,424   status line 46,405-616,421
#include "tools/skin-generator/Artwork.h"

#include <QPainterPath>

namespace skingen {

namespace {

using namespace colours;

constexpr qreal kWindowRadius = 10;

void drawPage(QPainter& p)
{
    const QRectF window(0, 0, 640, 440);
    windowBase(p, window, kWindowRadius);

    // Header: the account button and line at the left, the maker's logo at
    // the right, before the close button.
    makerLogo(p, QPointF(412, 5));

    // Product Info and Manage Online side by side; the refresh button sits on
    // the Manage Online title row, at its right.
    paneTitle(p, 22, 41, 16, QStringLiteral("Product Info"));
    paneTitle(p, 224, 41, 16, QStringLiteral("Manage Online"));
    pane(p, QRectF(12, 61, 196, 145), 8);
    pane(p, QRectF(214, 61, 414, 145), 8);
    // a faint tuner gauge in the empty corner of the product pane
    p.save();
    p.setOpacity(0.16);
    tunerGauge(p, QRectF(146, 168, 56, 36), kDeep);
    p.restore();

    // Updates: the table and its scroll bars.
    paneTitle(p, 22, 211, 16, QStringLiteral("Updates"));
    pane(p, QRectF(12, 231, 616, 132), 8);

    // Status line: icon at the left, text after it.
    edgedRect(p, QRectF(16, 400, 608, 28), 6, kCard, kCardEdge);
}

void drawTickBox(QPainter& p, int frame)
{
    // frame 0: ticked, frame 1: not ticked
    if (frame == 0) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(kBright);
        p.drawRoundedRect(QRectF(0, 0, 10, 10), 2.5, 2.5);
        p.restore();
        checkGlyph(p, QRectF(2.5, 3, 5, 4), 1.4, Qt::white);
    } else {
        edgedRect(p, QRectF(0, 0, 10, 10), 2.5, kCard, QColor(128, 150, 170));
    }
}

void drawRefresh(QPainter& p, int frame)
{
    const QPointF centre(10, 10);
    QColor glyph = kBright;
    p.save();
    p.setPen(Qt::NoPen);
    if (frame == 0) {
        p.setBrush(kHoverFill);
        p.drawEllipse(centre, 10, 10);
    } else if (frame == 2) {
        p.setBrush(kBright);
        p.drawEllipse(centre, 10, 10);
        glyph = Qt::white;
    }
    p.restore();
    refreshGlyph(p, centre, 5.5, 1.8, glyph);
}

void drawRoundButton(QPainter& p, bool ok, bool pressed)
{
    const QPointF centre(12, 12);
    QColor fill = ok ? kBright : QColor(134, 152, 170);
    if (pressed)
        fill = ok ? kDeep : QColor(92, 110, 128);
    p.save();
    p.setPen(Qt::NoPen);
    if (!pressed) {
        p.setBrush(QColor(18, 62, 96, 40));
        p.drawEllipse(centre + QPointF(0, 1), 11, 11);
    }
    p.setBrush(fill);
    p.drawEllipse(centre + QPointF(0, pressed ? 0.5 : 0), 11, 11);
    p.restore();
    const QPointF shift(0, pressed ? 0.5 : 0);
    if (ok)
        checkGlyph(p, QRectF(7, 8, 10, 7.5).translated(shift), 2.2, Qt::white);
    else
        crossGlyph(p, centre + shift, 4, 2.2, Qt::white);
}

void drawField(QPainter& p)
{
    // 200 x 16; its last 7 columns hold the right end, so that a narrower
    // field still shows a rounded right edge.
    edgedRect(p, QRectF(0, 0, 200, 16), 3, kCard, kControlEdge);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 62, 96, 18)); // a soft inner shadow under the top edge
    p.drawRect(QRectF(3, 1, 194, 1));
    p.restore();
}

void drawLoginPanel(QPainter& p)
{
    // 509 x 206 with a soft shadow around a rounded card.
    const QRectF card(4, 3, 501, 199);
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 4; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(card.adjusted(-i, -i + 1, i, i + 1), 10 + i, 10 + i);
    }
    p.restore();
    edgedRect(p, card, 10, kCard, QColor(176, 194, 210));

    // header: a person, the title, and a line under both
    p.save();
    p.setPen(Qt::NoPen);
    QPainterPath head;
    head.addRoundedRect(card.adjusted(1, 1, -1, 0), 9, 9);
    p.setClipPath(head);
    p.setBrush(QColor(240, 245, 249));
    p.drawRect(QRectF(card.left(), card.top(), card.width(), 53));
    p.setBrush(kCardEdge);
    p.drawRect(QRectF(card.left(), 56, card.width(), 1));
    p.restore();
    personGlyph(p, QRectF(24, 17, 22, 22), kBright);
    drawLabel(p, QRectF(54, 14, 200, 28), QStringLiteral("Login"), uiFont(19, true), kDeep,
              Qt::AlignLeft | Qt::AlignVCenter);

    // field labels, right-aligned before the fields at 185
    const QFont label = uiFont(13, false);
    drawLabel(p, QRectF(60, 77, 115, 16), QStringLiteral("email"), label, kMuted, Qt::AlignRight | Qt::AlignVCenter);
    drawLabel(p, QRectF(60, 109, 115, 16), QStringLiteral("password"), label, kMuted,
              Qt::AlignRight | Qt::AlignVCenter);

    // button labels under ok (200,142), cancel (300,142) and the remember tick (420,152)
    const QFont small = uiFont(12, false);
    drawLabel(p, QRectF(182, 168, 60, 14), QStringLiteral("ok"), small, kMuted, Qt::AlignCenter);
    drawLabel(p, QRectF(282, 168, 60, 14), QStringLiteral("cancel"), small, kMuted, Qt::AlignCenter);
    drawLabel(p, QRectF(365, 168, 120, 14), QStringLiteral("remember login"), small, kMuted, Qt::AlignCenter);
}

// Scroll bar pieces of the updates table.
void drawScrollEnd(QPainter& p, int dx, int dy)
{
    edgedRect(p, QRectF(1, 1, 14, 14), 3, QColor(238, 243, 247), kControlEdge);
    chevronGlyph(p, QPointF(8, 8), dx, dy, 3, kMuted);
}

void drawThumb(QPainter& p, const QRectF& r)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(164, 182, 198));
    const qreal radius = std::min(r.width(), r.height()) / 2 - 1;
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    p.restore();
}

} // namespace

SkinSet tunedeckSkins()
{
    SkinSet set;
    set.folder = QStringLiteral("tunedeck");
    Skin page = makeSkin(200, QStringLiteral("main page"), QSize(640, 440), [](QPainter& p, int) { drawPage(p); });
    page.page = true;
    page.windowShape = QRectF(0, 0, 640, 440);
    page.windowRadius = kWindowRadius;
    set.skins.push_back(page);

    // Close, at 613,4 in the top right corner: the frame reaches 3 pixels past
    // the window's edge, so the round button is centred 2 pixels left of the
    // frame's middle and stays clear of the rounded window corner.
    set.skins.push_back(makeSkin(
        206, QStringLiteral("close"), QSize(30, 30), [](QPainter& p, int f) { closeButton(p, QPointF(13, 15), 9, f); },
        3));
    set.skins.push_back(makeSkin(
        507, QStringLiteral("apply"), QSize(184, 26),
        [](QPainter& p, int f) {
            textButton(p, QRectF(0, 0, 184, 26), QStringLiteral("Apply Selected Updates"), ButtonLook::Primary, f);
        },
        3));
    set.skins.push_back(makeSkin(
        508, QStringLiteral("account"), QSize(128, 22),
        [](QPainter& p, int f) {
            textButton(p, QRectF(0, 0, 128, 22), QStringLiteral("Account Settings"), ButtonLook::Secondary, f);
        },
        3));
    set.skins.push_back(makeSkin(509, QStringLiteral("refresh"), QSize(20, 20), drawRefresh, 3));
    set.skins.push_back(makeSkin(5000, QStringLiteral("tick box"), QSize(10, 10), drawTickBox, 2));
    set.skins.push_back(
        makeSkin(302, QStringLiteral("login panel"), QSize(509, 206), [](QPainter& p, int) { drawLoginPanel(p); }));
    set.skins.push_back(makeSkin(303, QStringLiteral("field"), QSize(200, 16), [](QPainter& p, int) { drawField(p); }));
    set.skins.push_back(makeSkin(
        165, QStringLiteral("ok"), QSize(24, 24), [](QPainter& p, int f) { drawRoundButton(p, true, f == 1); }, 2));
    set.skins.push_back(makeSkin(
        166, QStringLiteral("cancel"), QSize(24, 24), [](QPainter& p, int f) { drawRoundButton(p, false, f == 1); },
        2));
    set.skins.push_back(makeSkin(1000, QStringLiteral("scroll left"), QSize(16, 16),
                                 [](QPainter& p, int) { drawScrollEnd(p, -1, 0); }));
    set.skins.push_back(makeSkin(1001, QStringLiteral("scroll right"), QSize(16, 16),
                                 [](QPainter& p, int) { drawScrollEnd(p, 1, 0); }));
    set.skins.push_back(
        makeSkin(1002, QStringLiteral("scroll up"), QSize(16, 16), [](QPainter& p, int) { drawScrollEnd(p, 0, -1); }));
    set.skins.push_back(
        makeSkin(1003, QStringLiteral("scroll down"), QSize(16, 16), [](QPainter& p, int) { drawScrollEnd(p, 0, 1); }));
    set.skins.push_back(makeSkin(1004, QStringLiteral("thumb v"), QSize(12, 19),
                                 [](QPainter& p, int) { drawThumb(p, QRectF(0, 0, 12, 19)); }));
    set.skins.push_back(makeSkin(1005, QStringLiteral("thumb h"), QSize(19, 12),
                                 [](QPainter& p, int) { drawThumb(p, QRectF(0, 0, 19, 12)); }));
    set.skins.push_back(cursorSkin());
    return set;
}

} // namespace skingen
