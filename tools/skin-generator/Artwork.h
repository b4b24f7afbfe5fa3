#pragma once
// The skin generator's drawing kit: the palette shared with Tempolor's
// artwork, the description of one skin, rendering at a device scale, and the
// shapes the skins are made of (cards, buttons, glyphs, the maker's logo).
//
// Everything is drawn in logical pixels on an image whose device pixel ratio
// is the scale, so that a 2x picture is drawn at its own resolution rather
// than enlarged. One-pixel lines sit on half-pixel positions (or are made of
// two filled shapes) so that they stay sharp at both scales.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace skingen {

// Colours of the maker's programs (the same as Tempolor's artwork).
namespace colours {
inline const QColor kDeep(18, 62, 96);
inline const QColor kBright(38, 132, 176);
inline const QColor kAccent(242, 176, 60);
inline const QColor kInk(32, 32, 32);        // the pages' own text colour
inline const QColor kMuted(84, 102, 120);    // labels drawn into the skins
inline const QColor kPageTop(244, 247, 250); // page gradient
inline const QColor kPageBottom(228, 235, 241);
inline const QColor kWindowEdge(74, 104, 128); // the one-pixel window outline
inline const QColor kCard(255, 255, 255);      // panes
inline const QColor kCardEdge(204, 215, 225);
inline const QColor kControlEdge(166, 184, 200); // fields, secondary buttons
inline const QColor kHoverFill(232, 243, 250);
inline const QColor kPressFill(208, 226, 240);
inline const QColor kDanger(214, 72, 60); // close button, lit
inline const QColor kDangerDark(170, 50, 42);
inline const QColor kMagenta(255, 0, 255); // transparent in page backgrounds
} // namespace colours

// One skin: a single picture, or a strip of equal frames side by side
// (frame 0 at the left).
struct Skin {
    std::uint32_t id = 0;
    QString title; // for the contact sheet
    QSize frame;   // one frame, logical pixels
    int frames = 1;
    // A page background: opaque, magenta outside the visible window shape
    // (a rounded rectangle), no alpha channel.
    bool page = false;
    QRectF windowShape;
    qreal windowRadius = 0;
    // Draws frame `index` with its top-left corner at 0, 0, clipped to it.
    std::function<void(QPainter&, int index)> draw;
};

Skin makeSkin(std::uint32_t id, const QString& title, QSize frame, std::function<void(QPainter&, int)> draw,
              int frames = 1);

struct SkinSet {
    QString folder; // below the skins folder: "tunedeck", "flashwell"
    std::vector<Skin> skins;
};

SkinSet tunedeckSkins();
SkinSet flashwellSkins();
// The toolkit's own pictures of the controls neither program uses.
SkinSet toolkitSkins();
// Flashwell's program icon, `size` pixels square.
QImage flashwellIcon(int size);

// The program cursor (picture 300): a pointing hand whose fingertip is at
// the hot spot the programs are told about in Skins.h.
Skin cursorSkin();

// The picture of `skin` at device scale `scale` (1 or 2).
QImage render(const Skin& skin, int scale);

// Problems found while drawing (text too wide for its place); the generator
// fails when there are any.
void reportProblem(const QString& text);
const QStringList& problems();

// --- text --------------------------------------------------------------------
QFont uiFont(int pixelSize, bool bold);
// Draws `text` in `box` with `align`; a text wider than the box is reported.
void drawLabel(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
               Qt::Alignment align);

// --- shapes --------------------------------------------------------------------
// A filled rounded rectangle with a one-pixel edge of another colour.
void edgedRect(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, const QColor& edge);
// A pane: white card with its edge and a faint shadow line below.
void pane(QPainter& p, const QRectF& r, qreal radius);
// A pane title with the accent bar in front of it; `textLeft` is where the
// text starts, the bar sits 7 pixels before it.
void paneTitle(QPainter& p, qreal textLeft, qreal top, qreal height, const QString& text);
// The opaque window: outline and page gradient inside `shape`.
void windowBase(QPainter& p, const QRectF& shape, qreal radius);

enum class ButtonLook { Primary, Secondary };
// A text button's frame: 0 lit (hover), 1 normal, 2 pressed.
void textButton(QPainter& p, const QRectF& r, const QString& text, ButtonLook look, int frame);
// A round close button (x); frame 0 lit, 1 normal, 2 pressed.
void closeButton(QPainter& p, const QPointF& centre, qreal radius, int frame);

// --- glyphs --------------------------------------------------------------------
void crossGlyph(QPainter& p, const QPointF& centre, qreal arm, qreal width, const QColor& colour);
void checkGlyph(QPainter& p, const QRectF& box, qreal width, const QColor& colour);
void refreshGlyph(QPainter& p, const QPointF& centre, qreal radius, qreal width, const QColor& colour);
// A chevron pointing along (dx, dy), one of the four axis directions.
void chevronGlyph(QPainter& p, const QPointF& centre, int dx, int dy, qreal size, const QColor& colour);
// The maker's logo (ring with a beat through it, "QUORVANE ZORADA"), 190 x 30.
void makerLogo(QPainter& p, const QPointF& topLeft);
// A tuner gauge: arc with ticks and a needle leaning right, in `box`.
void tunerGauge(QPainter& p, const QRectF& box, const QColor& colour);
// A chip with an arrow coming down into it (firmware), in `box`.
void firmwareGlyph(QPainter& p, const QRectF& box);
// A person (head and shoulders) in `box`.
void personGlyph(QPainter& p, const QRectF& box, const QColor& colour);
// A pointing hand for the program cursor; the fingertip is at `tip`.
void handPointer(QPainter& p, const QPointF& tip);

} // namespace skingen
