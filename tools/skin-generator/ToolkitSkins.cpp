// The toolkit's own pictures for the members of the control family that
// neither program uses (the gallery shows them): simple, flashing and pulse
// buttons, radio choices, a button menu, a menu selector, a three-position
// switch, indicator lamps, a bar graph, LEDs and a splash screen. Ids are
// those of assets/skins/Skins.h (skins::toolkit_ids).
#include "tools/skin-generator/Artwork.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace skingen {

namespace {

using namespace colours;

// The red matches kDanger's values.
const QColor kLampGreen(52, 170, 84);
const QColor kLampRed(214, 72, 60);
const QColor kDim(196, 206, 216);

// A lit lamp uses a radial gradient whose lighter centre is shifted up and left; an unlit one is a
// flat grey with the control edge. The half-pixel inset puts the one-pixel outline on pixel
// centres, so it stays sharp.
void lamp(QPainter& p, const QRectF& r, const QColor& colour, bool lit)
{
    p.save();
    p.setPen(QPen(lit ? colour.darker(140) : kControlEdge, 1));
    if (lit) {
        QRadialGradient g(r.center() - QPointF(r.width() / 6, r.height() / 6), r.width() * 0.7);
        g.setColorAt(0, colour.lighter(150));
        g.setColorAt(1, colour);
        p.setBrush(g);
    } else {
        p.setBrush(QColor(226, 232, 238));
    }
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
}

void drawSimpleButton(QPainter& p, int frame)
{
    // frame 0 off: an outlined ring; frame 1 on: filled, with the power mark in white
    const QRectF r(1, 1, 22, 22);
    p.save();
    p.setPen(QPen(frame == 1 ? kDeep : kControlEdge, 1));
    p.setBrush(frame == 1 ? kBright : kCard);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    const QColor mark = frame == 1 ? QColor(Qt::white) : kMuted;
    p.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, counterclockwise from three o'clock. Starting at
    // 120° and spanning 300° leaves a 60° gap centred at the top, where the stroke at x = 12 comes
    // down.
    p.drawArc(QRectF(7, 7.5, 10, 10), 120 * 16, 300 * 16);
    p.drawLine(QPointF(12, 5.5), QPointF(12, 11));
    p.restore();
}

void drawFlashing(QPainter& p, int frame)
{
    // 0 lit, 1 dark, 2 pressed
    const QRectF r(1, 1, 46, 22);
    // Frame 0 is lit, 2 is pressed, and any other frame is dark.
    const QColor fill = frame == 0 ? kAccent : frame == 2 ? kPressFill : kCard;
    edgedRect(p, r, 6, fill, frame == 0 ? kAccent.darker(130) : kControlEdge);
    lamp(p, QRectF(6, 7, 10, 10), kLampRed, frame == 0);
    drawLabel(p, QRectF(18, 1, 28, 22), QStringLiteral("REC"), uiFont(11, true), frame == 0 ? kInk : kMuted,
              Qt::AlignCenter);
}

void drawPulse(QPainter& p, int frame)
{
    // 0 the base, 1 the glow drawn over it, 2 pressed
    const QRectF r(2, 2, 28, 28);
    p.save();
    p.setPen(Qt::NoPen);
    if (frame == 1) {
        QRadialGradient g(QPointF(16, 16), 16);
        g.setColorAt(0, QColor(255, 214, 120));
        g.setColorAt(0.6, kAccent);
        // The last stop is the accent colour with zero alpha, so the glow fades out at the
        // ellipse's edge.
        g.setColorAt(1, QColor(242, 176, 60, 0));
        p.setBrush(g);
        p.drawEllipse(QRectF(0, 0, 32, 32));
    } else {
        p.setBrush(frame == 2 ? kDeep : QColor(60, 84, 108));
        p.drawEllipse(r);
        p.setBrush(QColor(255, 255, 255, 50));
        p.drawEllipse(QRectF(7, 5, 18, 10));
    }
    p.restore();
    p.save();
    p.setPen(Qt::NoPen);
    // The triangle is dark brown on the glow frame and white on the base and pressed frames.
    p.setBrush(frame == 1 ? QColor(120, 60, 0) : QColor(Qt::white));
    p.drawPolygon(QPolygonF({QPointF(13, 10), QPointF(22, 16), QPointF(13, 22)}));
    p.restore();
}

void drawRadioChoice(QPainter& p, int frame)
{
    // 0 chosen, 1 not chosen
    p.save();
    p.setPen(QPen(frame == 0 ? kBright : kControlEdge, 1));
    p.setBrush(kCard);
    // Half-pixel positions keep the one-pixel ring sharp.
    p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    if (frame == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBright);
        p.drawEllipse(QRectF(4, 4, 6, 6));
    }
    p.restore();
}

void drawButtonMenu(QPainter& p, int frame)
{
    textButton(p, QRectF(0, 0, 96, 24), QStringLiteral("Presets"), ButtonLook::Secondary, frame);
    // The chevron drops one pixel in the pressed frame.
    chevronGlyph(p, QPointF(84, 12.5 + (frame == 2 ? 1 : 0)), 0, 1, 3, kDeep);
}

void drawSelector(QPainter& p)
{
    edgedRect(p, QRectF(0, 0, 130, 20), 4, kCard, kControlEdge);
    p.save();
    p.setPen(QPen(kCardEdge, 1));
    // The divider sits on a half pixel so that it stays one pixel wide; the chevron is centred in
    // the 19 pixels to its right.
    p.drawLine(QPointF(111.5, 3), QPointF(111.5, 17));
    p.restore();
    chevronGlyph(p, QPointF(121, 10), 0, 1, 3, kDeep);
}

// The stops are at x 12, 36 and 60. The coloured part of the track runs to the knob, and the dots
// up to the knob are white. Example, frame 1: the colour covers 6 to 42 and the knob sits at 36.
void drawSwitch(QPainter& p, int frame)
{
    // a track with three stops; the knob at stop `frame`
    const QRectF track(6, 9, 60, 6);
    edgedRect(p, track, 3, QColor(226, 232, 238), kControlEdge);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kBright);
    p.drawRoundedRect(QRectF(6, 9, 12 + frame * 24, 6), 3, 3);
    p.restore();
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(i <= frame ? QColor(Qt::white) : kControlEdge);
        p.drawEllipse(QPointF(12 + i * 24, 12), 1.5, 1.5);
        p.restore();
    }
    const QPointF knob(12 + frame * 24, 12);
    p.save();
    p.setPen(QPen(kDeep, 1));
    p.setBrush(kCard);
    p.drawEllipse(knob, 7.5, 7.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kBright);
    p.drawEllipse(knob, 3, 3);
    p.restore();
}

void drawIndicator(QPainter& p, int frame)
{
    // 0 off, 1 green, 2 red
    lamp(p, QRectF(1, 1, 14, 14), frame == 2 ? kLampRed : kLampGreen, frame != 0);
}

void drawBar(QPainter& p, bool full)
{
    // The empty bar is a framed trough; the full bar has no edge, and its gradient goes green to
    // accent at 70 % to red, inset by one pixel.
    const QRectF r(0, 0, 150, 12);
    if (!full) {
        edgedRect(p, r, 3, QColor(230, 236, 241), kControlEdge);
        return;
    }
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, kLampGreen);
    g.setColorAt(0.7, kAccent);
    g.setColorAt(1, kLampRed);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 2, 2);
    p.restore();
}

void drawLed(QPainter& p, int frame)
{
    // Frame 0 is lit and 1 is dark.
    lamp(p, QRectF(0, 0, 10, 10), kLampGreen, frame == 0);
}

void drawSplash(QPainter& p)
{
    const QRectF r(0, 0, 260, 120);
    // The gradient below covers the fill inset by one pixel, so only a one-pixel dark outline of
    // this rectangle stays visible.
    edgedRect(p, r, 10, kCard, kDeep);
    p.save();
    p.setPen(Qt::NoPen);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kPageTop);
    g.setColorAt(1, kPageBottom);
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 9, 9);
    p.restore();
    makerLogo(p, QPointF(36, 24));
    drawLabel(p, QRectF(16, 64, 228, 20), QStringLiteral("Toolkit controls"), uiFont(15, true), kDeep, Qt::AlignCenter);
    drawLabel(p, QRectF(16, 86, 228, 18), QStringLiteral("a click anywhere closes this"), uiFont(11, false), kMuted,
              Qt::AlignCenter);
}

} // namespace

SkinSet toolkitSkins()
{
    SkinSet set;
    set.folder = QStringLiteral("toolkit");
    // The frame count given to makeSkin must cover the frames each draw function handles, for
    // instance three for the switch's three stops. Functions that take a frame index are passed
    // directly; the rest are wrapped in lambdas that ignore the index.
    set.skins = {
        makeSkin(600, QStringLiteral("simple button"), QSize(24, 24), drawSimpleButton, 2),
        makeSkin(601, QStringLiteral("flashing button"), QSize(48, 24), drawFlashing, 3),
        makeSkin(602, QStringLiteral("pulse button"), QSize(32, 32), drawPulse, 3),
        makeSkin(603, QStringLiteral("radio choice"), QSize(14, 14), drawRadioChoice, 2),
        makeSkin(604, QStringLiteral("button menu"), QSize(96, 24), drawButtonMenu, 3),
        makeSkin(605, QStringLiteral("menu selector"), QSize(130, 20), [](QPainter& p, int) { drawSelector(p); }),
        makeSkin(606, QStringLiteral("switch, 3 positions"), QSize(72, 24), drawSwitch, 3),
        makeSkin(607, QStringLiteral("indicator lamp"), QSize(16, 16), drawIndicator, 3),
        makeSkin(608, QStringLiteral("bar graph, empty"), QSize(150, 12), [](QPainter& p, int) { drawBar(p, false); }),
        makeSkin(609, QStringLiteral("bar graph, full"), QSize(150, 12), [](QPainter& p, int) { drawBar(p, true); }),
        makeSkin(610, QStringLiteral("LED"), QSize(10, 10), drawLed, 2),
        makeSkin(611, QStringLiteral("splash screen"), QSize(260, 120), [](QPainter& p, int) { drawSplash(p); }),
    };
    return set;
}

} // namespace skingen
