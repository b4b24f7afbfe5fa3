/*
 * Drawing kit of the skin generator. render() paints every frame of a Skin side by side into one
 * strip at a given scale, calling the skin's draw function once per frame with the painter moved
 * and clipped to that frame. For pages, the result is then cut to the window shape. The shape,
 * text, button and glyph helpers paint in logical units on the painter they are given and restore
 * its state before returning. drawLabel records text that does not fit through reportProblem, and
 * problems() hands that list back.
 */
#include "tools/skin-generator/Artwork.h"

#include "assets/skins/Skins.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skingen {

namespace {

// A function-local static, so the list exists on first use; nothing here ever clears it, so it
// only grows.
QStringList& problemList()
{
    static QStringList list;
    return list;
}

// Whether the logical point `pt` lies inside the rounded rectangle.
bool insideRounded(const QRectF& r, qreal radius, const QPointF& pt)
{
    // Points outside the bounding box are rejected first. Otherwise the nearest point of the
    // rectangle shrunk by radius is found, and the point is inside when it lies within radius of
    // it. Example: rectangle 0,0 100 by 50, radius 10, point (1, 1): the nearest point is (10,
    // 10), distance squared 162 > 100, so it is outside.
    if (pt.x() < r.left() || pt.x() > r.right() || pt.y() < r.top() || pt.y() > r.bottom())
        return false;
    const qreal cx = std::clamp(pt.x(), r.left() + radius, r.right() - radius);
    const qreal cy = std::clamp(pt.y(), r.top() + radius, r.bottom() - radius);
    const qreal dx = pt.x() - cx;
    const qreal dy = pt.y() - cy;
    return dx * dx + dy * dy <= radius * radius;
}

// Turns a drawn page into an opaque picture: every pixel whose centre lies
// outside the window shape becomes pure magenta, every pixel inside becomes
// fully opaque in its own colour. Edge pixels are thus never a blend with
// magenta (which would show as a pink fringe around the window).
QImage cutWindow(const QImage& drawn, const QRectF& shape, qreal radius, int scale)
{
    // RGB32 has no alpha channel, so every output pixel is opaque.
    QImage out(drawn.size(), QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            // Pixel centres are mapped back to logical units: at scale 2, pixel (3, 0) has its
            // centre at (1.75, 0.25).
            const QPointF centre((x + 0.5) / scale, (y + 0.5) / scale);
            if (!insideRounded(shape, radius, centre)) {
                dst[x] = qRgb(255, 0, 255);
                continue;
            }
            const QRgb px = src[x];
            // The source is premultiplied, so a partly covered pixel is divided by its alpha: red
            // 64 at alpha 128 becomes 64 * 255 / 128 = 127.
            const int a = qAlpha(px);
            // Nothing was drawn at this point inside the shape, so it takes the window-edge colour
            // instead of staying transparent.
            if (a == 0) {
                dst[x] = colours::kWindowEdge.rgb();
            } else if (a == 255) {
                dst[x] = px | 0xFF000000u;
            } else {
                // un-premultiply: the colour of what was drawn there, opaque
                dst[x] = qRgb(qRed(px) * 255 / a, qGreen(px) * 255 / a, qBlue(px) * 255 / a);
            }
        }
    }
    return out;
}

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    // Linear blend of each channel; t 0 gives a, t 1 gives b, and 0.4 lies 40% of the way to b.
    // The result is opaque, whatever the alpha of a or b.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

} // namespace

void reportProblem(const QString& text)
{
    problemList().append(text);
}

const QStringList& problems()
{
    return problemList();
}

QImage render(const Skin& skin, int scale)
{
    // Frames lie side by side: three frames of 80 by 40 give a logical strip of 240 by 40, and at
    // scale 2 an image of 480 by 80 pixels.
    const QSize logical(skin.frame.width() * skin.frames, skin.frame.height());
    QImage img(logical * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // With this ratio, draw functions work in logical units while the image holds scale times as
    // many pixels per side. It is set back to 1 after painting, so cutWindow and callers work in
    // plain pixels.
    img.setDevicePixelRatio(scale);
    {
        // The painter is scoped so that it has ended before the image is changed or returned.
        QPainter p(&img);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        for (int i = 0; i < skin.frames; ++i) {
            p.save();
            p.translate(i * skin.frame.width(), 0);
            // Clipping keeps each frame's drawing out of its neighbours.
            p.setClipRect(QRectF(0, 0, skin.frame.width(), skin.frame.height()));
            skin.draw(p, i);
            p.restore();
        }
    }
    img.setDevicePixelRatio(1);
    if (skin.page)
        return cutWindow(img, skin.windowShape, skin.windowRadius, scale);
    return img;
}

Skin makeSkin(std::uint32_t id, const QString& title, QSize frame, std::function<void(QPainter&, int)> draw, int frames)
{
    Skin s;
    s.id = id;
    s.title = title;
    s.frame = frame;
    s.frames = frames;
    // draw is called with the painter and a frame index from 0 to frames - 1.
    s.draw = std::move(draw);
    return s;
}

Skin cursorSkin()
{
    return makeSkin(skins::kCursorId, QStringLiteral("cursor"), QSize(32, 32), [](QPainter& p, int) {
        // A single-frame skin; the pointer tip is placed relative to the hot spot declared in the
        // skins header.
        handPointer(p, QPointF(skins::kCursorHotX + 1.0, skins::kCursorHotY + 0.5));
    });
}

// --- text --------------------------------------------------------------------

QFont uiFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    // Grey-scale smoothing only: coloured sub-pixel fringes would tint the
    // edges of the letters, and the pictures are shown on any screen.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

void drawLabel(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
               Qt::Alignment align)
{
    const QFontMetricsF fm(font);
    // The height test allows two units of slack; text that does not fit is still drawn and only
    // reported.
    if (fm.horizontalAdvance(text) > box.width() || fm.height() > box.height() + 2)
        reportProblem(
            QStringLiteral("text \"%1\" does not fit into %2 x %3").arg(text).arg(box.width()).arg(box.height()));
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, int(align), text);
    p.restore();
}

// --- shapes --------------------------------------------------------------------

void edgedRect(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, const QColor& edge)
{
    p.save();
    p.setPen(Qt::NoPen);
    // The edge colour fills the whole rounded rectangle and the fill is drawn one unit inset over
    // it, leaving a one-unit border; the inner radius shrinks by one but not below zero.
    p.setBrush(edge);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), std::max<qreal>(radius - 1, 0), std::max<qreal>(radius - 1, 0));
    p.restore();
}

void pane(QPainter& p, const QRectF& r, qreal radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 62, 96, 22));
    // A faint shadow one unit lower, which shows only below the card's bottom edge once the card
    // covers it.
    p.drawRoundedRect(r.translated(0, 1), radius, radius);
    p.restore();
    edgedRect(p, r, radius, colours::kCard, colours::kCardEdge);
}

void paneTitle(QPainter& p, qreal textLeft, qreal top, qreal height, const QString& text)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colours::kAccent);
    const qreal barHeight = 12;
    // The accent bar is 3 units wide, starts 7 units left of the text and is centred vertically:
    // for a height of 30, its top is at top + 9.
    p.drawRoundedRect(QRectF(textLeft - 7, top + (height - barHeight) / 2, 3, barHeight), 1.5, 1.5);
    p.restore();
    const QFont font = uiFont(13, true);
    // The box is as wide as the text plus one unit, so drawLabel's width check always passes; only
    // the height can be reported.
    drawLabel(p, QRectF(textLeft, top, QFontMetricsF(font).horizontalAdvance(text) + 1, height), text, font,
              colours::kDeep, Qt::AlignLeft | Qt::AlignVCenter);
}

void windowBase(QPainter& p, const QRectF& shape, qreal radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colours::kWindowEdge);
    p.drawRoundedRect(shape, radius, radius);
    QLinearGradient g(shape.topLeft(), shape.bottomLeft());
    g.setColorAt(0, colours::kPageTop);
    g.setColorAt(1, colours::kPageBottom);
    p.setBrush(g);
    // Same pattern as edgedRect: a one-unit border in the edge colour, with the gradient page
    // inside it.
    p.drawRoundedRect(shape.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    p.restore();
}

void textButton(QPainter& p, const QRectF& r, const QString& text, ButtonLook look, int frame)
{
    const qreal radius = 6;
    const QRectF body = r.adjusted(1, 1, -1, -1); // leaves room for the shadow line
    // The frame index picks the state: 0 is lit, 2 is pressed, and any other value gives the plain
    // look.
    const bool pressed = frame == 2;
    const bool lit = frame == 0;
    QColor textColour;
    p.save();
    p.setPen(Qt::NoPen);
    // A pressed button has no shadow and, further down, its text moves one unit lower.
    if (!pressed) {
        p.setBrush(QColor(18, 62, 96, 40));
        p.drawRoundedRect(body.translated(0, 1), radius, radius);
    }
    if (look == ButtonLook::Primary) {
        QColor top = lit ? QColor(64, 162, 206) : colours::kBright;
        QColor bottom = lit ? QColor(44, 138, 182) : QColor(30, 110, 152);
        if (pressed) {
            top = QColor(26, 86, 124);
            bottom = QColor(22, 76, 110);
        }
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        // A darker rim: the body is filled with the bottom colour blended 40% toward kDeep, and
        // the gradient is drawn one unit inset over it.
        p.setBrush(mix(bottom, colours::kDeep, 0.4));
        p.drawRoundedRect(body, radius, radius);
        p.setBrush(g);
        p.drawRoundedRect(body.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        textColour = Qt::white;
    } else {
        const QColor fill = pressed ? colours::kPressFill : lit ? colours::kHoverFill : colours::kCard;
        const QColor edge = pressed ? colours::kDeep : lit ? colours::kBright : colours::kControlEdge;
        // edgedRect saves and restores state itself; this restore and save start it from the state
        // at entry, and the restore after the branch balances the save.
        p.restore();
        p.save();
        edgedRect(p, body, radius, fill, edge);
        textColour = colours::kDeep;
    }
    p.restore();
    const QRectF textBox = body.adjusted(8, 0, -8, 0).translated(0, pressed ? 1 : 0);
    drawLabel(p, textBox, text, uiFont(12, true), textColour, Qt::AlignCenter);
}

void closeButton(QPainter& p, const QPointF& centre, qreal radius, int frame)
{
    p.save();
    p.setPen(Qt::NoPen);
    QColor glyph = colours::kMuted;
    // The red disc is drawn only for frames 0 and 2; other frames show a muted cross with no disc.
    if (frame == 0 || frame == 2) {
        p.setBrush(frame == 0 ? colours::kDanger : colours::kDangerDark);
        p.drawEllipse(centre, radius, radius);
        glyph = Qt::white;
    }
    p.restore();
    // The cross arms are 0.4 of the radius, and in the pressed frame the cross moves half a unit
    // lower.
    crossGlyph(p, centre + QPointF(0, frame == 2 ? 0.5 : 0), radius * 0.4, 1.8, glyph);
}

// --- glyphs --------------------------------------------------------------------

void crossGlyph(QPainter& p, const QPointF& c, qreal arm, qreal width, const QColor& colour)
{
    p.save();
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    p.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
    p.restore();
}

void checkGlyph(QPainter& p, const QRectF& b, qreal width, const QColor& colour)
{
    p.save();
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The tick runs from the left edge at 55% of the height down to the bottom at 38% of the
    // width, then up to the top right corner.
    const QPolygonF tick({QPointF(b.left(), b.top() + b.height() * 0.55),
                          QPointF(b.left() + b.width() * 0.38, b.bottom()), QPointF(b.right(), b.top())});
    p.drawPolyline(tick);
    p.restore();
}

void refreshGlyph(QPainter& p, const QPointF& c, qreal radius, qreal width, const QColor& colour)
{
    // A clockwise arc with a gap at the upper left and its arrow head there.
    const qreal startDeg = 80;
    // Qt angles count in sixteenths of a degree, counter-clockwise from three o'clock, and a
    // negative span runs clockwise: from 80° to -210°, the same place as 150°, leaving the gap
    // between 80° and 150°.
    const qreal spanDeg = -290;
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    p.save();
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(box, int(startDeg * 16), int(spanDeg * 16));
    const qreal end = (startDeg + spanDeg) * std::numbers::pi / 180.0;
    // The y term is negated because screen y grows downward.
    const QPointF tip(c.x() + radius * std::cos(end), c.y() - radius * std::sin(end));
    // At angle θ the arc point is (cos θ, -sin θ) times the radius, and moving clockwise means
    // decreasing θ, which gives the direction (sin θ, cos θ); across is that direction turned by
    // 90°.
    const QPointF along(std::sin(end), std::cos(end)); // clockwise direction on screen
    const QPointF across(along.y(), -along.x());
    const qreal head = width * 1.6;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The head reaches 1.3 head lengths past the arc end, its base spans the end, and the head
    // length is 1.6 line widths.
    p.drawPolygon(QPolygonF({tip + along * head * 1.3, tip + across * head, tip - across * head}));
    p.restore();
}

void chevronGlyph(QPainter& p, const QPointF& c, int dx, int dy, qreal size, const QColor& colour)
{
    // dir is where the chevron points and side is dir turned by 90°: dx 1, dy 0 gives side (0, 1)
    // and a shape pointing right that opens to the left.
    const QPointF dir(dx, dy);
    const QPointF side(-dy, dx);
    p.save();
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(
        QPolygonF({c - dir * size * 0.5 + side * size, c + dir * size * 0.5, c - dir * size * 0.5 - side * size}));
    p.restore();
}

void makerLogo(QPainter& p, const QPointF& o)
{
    p.save();
    p.translate(o);
    p.setPen(QPen(colours::kBright, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(15, 15), 10, 10);
    p.setPen(QPen(colours::kAccent, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
    const QFont bold = uiFont(15, true);
    const QString first = QStringLiteral("QUORVANE");
    // The first word's box includes a trailing space, so the second word starts one space later;
    // the second box ends 190 units from the origin.
    const qreal firstWidth = QFontMetricsF(bold).horizontalAdvance(first + QLatin1Char(' '));
    drawLabel(p, QRectF(32, 0, firstWidth, 30), first, bold, colours::kDeep, Qt::AlignLeft | Qt::AlignVCenter);
    drawLabel(p, QRectF(32 + firstWidth, 0, 190 - 32 - firstWidth, 30), QStringLiteral("ZORADA"), uiFont(15, false),
              colours::kBright, Qt::AlignLeft | Qt::AlignVCenter);
    p.restore();
}

void tunerGauge(QPainter& p, const QRectF& box, const QColor& colour)
{
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width(), box.height());
    // Everything below in a unit box; the gauge's pivot sits low in the middle.
    const QPointF pivot(0.5, 0.86);
    p.setPen(QPen(colour, 0.05, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The arc runs from 20° to 160° on a circle of radius 0.42 whose centre, (0.5, 0.86), is the
    // pivot.
    p.drawArc(QRectF(0.08, 0.44, 0.84, 0.84), 20 * 16, 140 * 16);
    for (int i = 0; i <= 6; ++i) {
        // Seven ticks 140/6 ≈ 23.3° apart from 20° to 160°; the middle one, at 90° for i == 3,
        // starts closer to the pivot and is longer.
        const qreal a = (20 + i * (140.0 / 6)) * std::numbers::pi / 180.0;
        const QPointF dir(std::cos(a), -std::sin(a));
        const qreal inner = i == 3 ? 0.26 : 0.32;
        p.drawLine(pivot + dir * inner, pivot + dir * 0.38);
    }
    // The needle stands at 70°, 20° to the right of the middle tick.
    const qreal needle = 70 * std::numbers::pi / 180.0;
    p.setPen(QPen(colours::kAccent, 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivot, pivot + QPointF(std::cos(needle), -std::sin(needle)) * 0.36);
    p.setPen(Qt::NoPen);
    p.setBrush(colours::kAccent);
    p.drawEllipse(pivot, 0.06, 0.06);
    p.restore();
}

void firmwareGlyph(QPainter& p, const QRectF& box)
{
    p.save();
    p.translate(box.topLeft());
    // Drawn on a 24-unit grid that is scaled to the box.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    // chip with pins
    p.setPen(Qt::NoPen);
    p.setBrush(colours::kDeep);
    const QRectF chip(5, 11, 14, 11);
    p.drawRoundedRect(chip, 2, 2);
    for (int i = 0; i < 3; ++i) {
        // Three pins each above and below the chip, at x 7.5, 11.5 and 15.5 on the grid.
        const qreal x = 7.5 + i * 4;
        p.drawRect(QRectF(x, 9.5, 1.4, 2));
        p.drawRect(QRectF(x, 21.5, 1.4, 2));
    }
    p.setBrush(colours::kBright);
    p.drawEllipse(QPointF(12, 16.5), 2.2, 2.2);
    // the arrow coming down into it
    p.setPen(QPen(colours::kAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(12, 0.8), QPointF(12, 7));
    p.drawPolyline(QPolygonF({QPointF(8.8, 4.6), QPointF(12, 7.6), QPointF(15.2, 4.6)}));
    p.restore();
}

void personGlyph(QPainter& p, const QRectF& box, const QColor& colour)
{
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(12, 8), 4.6, 4.6);
    QPainterPath body;
    // The shoulders rise from the bottom corners to a flat top at 14.5, and closing the path runs
    // back along the bottom edge.
    body.moveTo(3, 23);
    body.cubicTo(3, 16, 7.5, 14.5, 12, 14.5);
    body.cubicTo(16.5, 14.5, 21, 16, 21, 23);
    body.closeSubpath();
    p.drawPath(body);
    p.restore();
}

void handPointer(QPainter& p, const QPointF& tip)
{
    // Built in a box whose index fingertip is at 2.5, 0; fingers up, palm
    // down. Straight edges lie on whole units, so that with the tip on a
    // pixel edge the one-pixel outline falls on whole pixels.
    QPainterPath hand;
    // Winding fill makes the overlapping parts one area, and simplified() then merges them into a
    // single outline, so the pen draws no lines inside the hand.
    hand.setFillRule(Qt::WindingFill);
    hand.addRoundedRect(QRectF(0, 0, 5, 15), 2.5, 2.5); // index finger
    hand.addRoundedRect(QRectF(4, 7, 5, 9), 2.5, 2.5);  // middle
    hand.addRoundedRect(QRectF(8, 8, 5, 8), 2.5, 2.5);  // ring
    hand.addRoundedRect(QRectF(12, 10, 4, 7), 2, 2);    // little finger
    hand.addRoundedRect(QRectF(0, 11, 16, 12), 4, 4);   // palm
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-2.3, -5, 4.6, 10), 2.3, 2.3);
    QTransform turn;
    // The thumb is built around its own centre; the transform rotates it by -35°,
    // counter-clockwise on screen, before moving it to (-0.5, 15.5).
    turn.translate(-0.5, 15.5);
    turn.rotate(-35); // leaning out to the left
    hand.addPath(turn.map(thumb));
    hand = hand.simplified();

    const QColor ink(20, 24, 28);
    p.save();
    // Moving by tip minus (2.5, 0) puts the index fingertip, at (2.5, 0) in the hand's box,
    // exactly on tip.
    p.translate(tip - QPointF(2.5, 0));
    p.setPen(QPen(ink, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    // the lines between the folded fingers
    p.drawLine(QPointF(5, 12), QPointF(5, 15));
    p.drawLine(QPointF(9, 12), QPointF(9, 15));
    p.drawLine(QPointF(13, 13), QPointF(13, 15));
    p.restore();
}

} // namespace skingen
