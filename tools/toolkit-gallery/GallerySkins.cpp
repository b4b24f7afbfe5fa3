/*
 * Draws the gallery's skins with QPainter and stores them through WriteSkin, one call per id, each
 * lambda drawing in the coordinates of the width and height passed with it. Strip skins lay their
 * frames side by side in equal cells, so frame i of a strip with cell width w is drawn offset by i
 * * w. CopyToolkitSkins writes the toolkit's generated PNG bytes for each id from kFirst to kLast
 * at both scales, and GalleryBadgePng paints a badge in memory and returns it PNG-encoded. Both
 * file writers combine results with &=, so every file is still attempted after a failure, and
 * false means at least one failed.
 */
#include "tools/toolkit-gallery/GallerySkins.h"

#include "assets/skins/Skins.h"
#include "tools/skin-writer/SkinWriter.h"

#include <QFile>

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

using tools::WriteSkin;

// Sets the size in pixels rather than points, so text keeps the same size in skin coordinates
// whatever the screen's DPI.
QFont Font(int px, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

void Pane(QPainter& p, QRectF r, const QString& title)
{
    p.setPen(QPen(QColor(176, 184, 196), 1));
    p.setBrush(QColor(246, 247, 249));
    // The half-pixel inset keeps the 1-pixel border on pixel centres and inside r. A 300-wide pane
    // gets a border path 299 wide.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setFont(Font(12, true));
    p.setPen(QColor(70, 84, 104));
    // The title band is 18 pixels high, starts 4 below the pane's top and keeps 10 pixels clear at
    // each side.
    p.drawText(QRectF(r.left() + 10, r.top() + 4, r.width() - 20, 18), Qt::AlignVCenter | Qt::AlignLeft, title);
}

// Three frames: lit (on or hover), normal, pressed.
const QColor kLit(86, 156, 236), kNormal(60, 120, 200), kPressed(36, 84, 150);

} // namespace

bool MakeGallerySkins(const QString& folder)
{
    bool ok = true;
    // The pane rows start at y 40, 166, 294, 440 and 598, and the last one ends at 736, inside the
    // 744-pixel page. The panes frame the groups that GalleryPage places, for example the buttons
    // at y 66 inside 40..158.
    ok &= WriteSkin(folder, 200, 640, kGalleryHeight, [](QPainter& p) {
        QLinearGradient g(0, 0, 0, kGalleryHeight);
        g.setColorAt(0, QColor(226, 230, 236));
        g.setColorAt(1, QColor(204, 210, 219));
        p.fillRect(QRectF(0, 0, 640, kGalleryHeight), g);
        p.setFont(Font(20, true));
        p.setPen(QColor(40, 52, 70));
        p.drawText(QRectF(14, 6, 400, 30), Qt::AlignVCenter, QStringLiteral("Toolkit controls"));
        Pane(p, QRectF(10, 40, 300, 118), QStringLiteral("Buttons"));
        Pane(p, QRectF(320, 40, 310, 118), QStringLiteral("Text"));
        Pane(p, QRectF(10, 166, 300, 120), QStringLiteral("Fields, links, picture, progress"));
        Pane(p, QRectF(320, 166, 310, 120), QStringLiteral("Table"));
        Pane(p, QRectF(10, 294, 620, 136), QStringLiteral("Panels"));
        Pane(p, QRectF(10, 440, 300, 150), QStringLiteral("More buttons"));
        Pane(p, QRectF(320, 440, 310, 150), QStringLiteral("Choosing"));
        Pane(p, QRectF(10, 598, 620, 138), QStringLiteral("Indicators and a splash screen"));
    });
    // Unlike the demo's strip, the cross ends at .5 positions so the 2.2-wide round-capped strokes
    // line up with pixel centres.
    ok &= WriteSkin(folder, 206, 90, 30, [](QPainter& p) {
        const QColor fills[3] = {kLit, kNormal, kPressed};
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(QColor(255, 255, 255, 140), 1));
            p.setBrush(fills[i]);
            p.drawEllipse(QRectF(i * 30 + 1.5, 1.5, 27, 27));
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(i * 30 + 10.5, 10.5), QPointF(i * 30 + 19.5, 19.5));
            p.drawLine(QPointF(i * 30 + 19.5, 10.5), QPointF(i * 30 + 10.5, 19.5));
        }
    });
    // Three 150-wide frames each hold a 148 x 22 rounded rectangle inset by 1. The button placed
    // at x 20 therefore ends at 170, just before the refresh button at 178.
    ok &= WriteSkin(folder, 507, 450, 24, [](QPainter& p) {
        const QColor fills[3] = {kLit, kNormal, kPressed};
        for (int i = 0; i < 3; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(fills[i]);
            p.drawRoundedRect(QRectF(i * 150 + 1, 1, 148, 22), 5, 5);
            p.setFont(Font(12, true));
            p.setPen(Qt::white);
            p.drawText(QRectF(i * 150, 0, 150, 24), Qt::AlignCenter, QStringLiteral("Apply Selected Updates"));
        }
    });
    // Qt arc angles are in sixteenths of a degree. The arc starts at 60 degrees and sweeps 280
    // counter-clockwise, leaving an 80-degree gap. Its start in frame 0 is about (13, 4.8), where
    // the arrow head is drawn.
    ok &= WriteSkin(folder, 509, 60, 20, [](QPainter& p) {
        const QColor fills[3] = {kLit, kNormal, kPressed};
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(fills[i], 2.2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(i * 20 + 4, 4, 12, 12), 60 * 16, 280 * 16);
            QPainterPath head;
            head.moveTo(i * 20 + 13, 2.5);
            head.lineTo(i * 20 + 17.5, 5.5);
            head.lineTo(i * 20 + 12.5, 8);
            head.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(fills[i]);
            p.drawPath(head);
        }
    });
    // Tick box: frame 0 ticked, frame 1 empty.
    ok &= WriteSkin(folder, 5000, 20, 10, [](QPainter& p) {
        for (int i = 0; i < 2; ++i) {
            p.setPen(QPen(QColor(90, 100, 116), 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(i * 10 + 0.5, 0.5, 9, 9), 1.5, 1.5);
        }
        p.setPen(QPen(QColor(30, 120, 40), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick has no i * 10 offset, so it lands only in frame 0; that is what makes frame 0
        // ticked and frame 1 empty.
        p.drawPolyline(QPolygonF({QPointF(2.3, 5), QPointF(4.2, 7.2), QPointF(7.8, 2.6)}));
    });
    // Ok and cancel: frame 0 normal, frame 1 pressed.
    for (int id : {165, 166}) {
        // id is captured by value, so each lambda keeps its own id. That id picks green with a
        // tick for 165 and red with a cross for 166.
        ok &= WriteSkin(folder, id, 48, 24, [id](QPainter& p) {
            const QColor base = id == 165 ? QColor(52, 150, 80) : QColor(190, 70, 60);
            for (int i = 0; i < 2; ++i) {
                p.setPen(Qt::NoPen);
                // Frame 1 uses the same base colour darkened by a factor of 1.35, which makes it
                // the pressed look.
                p.setBrush(i == 0 ? base : base.darker(135));
                p.drawEllipse(QRectF(i * 24 + 1, 1, 22, 22));
                p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                if (id == 165) {
                    p.drawPolyline(
                        QPolygonF({QPointF(i * 24 + 7, 12.5), QPointF(i * 24 + 10.5, 16), QPointF(i * 24 + 17, 8.5)}));
                } else {
                    p.drawLine(QPointF(i * 24 + 8, 8), QPointF(i * 24 + 16, 16));
                    p.drawLine(QPointF(i * 24 + 16, 8), QPointF(i * 24 + 8, 16));
                }
            }
        });
    }
    // The labels sit beside where LoginPanel puts its controls. The fields are at y 32 and 56,
    // "ok" is at 36 right after the 24-wide ok button at 12, "cancel" is at 106 after the button
    // at 82, and "remember" is at 172 after the 10-wide tick box at 160.
    ok &= WriteSkin(folder, 302, 250, 112, [](QPainter& p) {
        p.setPen(QPen(QColor(60, 72, 92), 1));
        p.setBrush(QColor(250, 251, 253, 240));
        p.drawRoundedRect(QRectF(0.5, 0.5, 249, 111), 8, 8);
        p.setFont(Font(13, true));
        p.setPen(QColor(40, 52, 70));
        p.drawText(QRectF(12, 6, 200, 20), Qt::AlignVCenter, QStringLiteral("Login"));
        p.setFont(Font(11));
        p.setPen(QColor(80, 90, 106));
        p.drawText(QRectF(12, 32, 60, 18), Qt::AlignVCenter, QStringLiteral("email"));
        p.drawText(QRectF(12, 56, 60, 18), Qt::AlignVCenter, QStringLiteral("password"));
        p.drawText(QRectF(36, 86, 40, 14), Qt::AlignVCenter, QStringLiteral("ok"));
        p.drawText(QRectF(106, 86, 50, 14), Qt::AlignVCenter, QStringLiteral("cancel"));
        p.drawText(QRectF(172, 86, 76, 14), Qt::AlignVCenter, QStringLiteral("remember"));
    });
    // A field wider than any field: the last 7 columns are its right end.
    ok &= WriteSkin(folder, 303, 300, 18, [](QPainter& p) {
        p.setPen(QPen(QColor(140, 150, 166), 1));
        p.setBrush(Qt::white);
        // The gallery's fields are 200, 130 and 158 wide, so each one stretches this image
        // narrower.
        p.drawRoundedRect(QRectF(0.5, 0.5, 299, 17), 4, 4);
    });
    // The bar image is 201 x 10 and the frame 209 x 18, so the bar is 8 pixels smaller than the
    // frame in each direction.
    ok &= WriteSkin(folder, 203, 209, 18, [](QPainter& p) {
        p.setPen(QPen(QColor(120, 130, 146), 1));
        p.setBrush(QColor(236, 239, 243));
        p.drawRoundedRect(QRectF(0.5, 0.5, 208, 17), 4, 4);
    });
    ok &= WriteSkin(folder, 202, 201, 10, [](QPainter& p) {
        QLinearGradient g(0, 0, 0, 10);
        g.setColorAt(0, QColor(110, 190, 250));
        g.setColorAt(1, QColor(40, 120, 210));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0, 0, 201, 10), 3, 3);
    });
    // Scroller: end buttons 16 x 16 and thumbs.
    const auto arrow = [](QPainter& p, double angle) {
        p.setPen(QPen(QColor(140, 150, 166), 1));
        p.setBrush(QColor(232, 236, 241));
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        // Drawing is moved to the button's centre so that the rotation turns the arrow in place.
        // At 0 degrees the triangle points up; Qt rotates clockwise on screen, so -90 gives left
        // (1000), 90 right (1001), 0 up (1002) and 180 down (1003).
        p.translate(8, 8);
        p.rotate(angle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 84, 104));
        p.drawPolygon(QPolygonF({QPointF(-3.5, 2), QPointF(3.5, 2), QPointF(0, -2.5)}));
    };
    ok &= WriteSkin(folder, 1000, 16, 16, [&](QPainter& p) { arrow(p, -90); });
    ok &= WriteSkin(folder, 1001, 16, 16, [&](QPainter& p) { arrow(p, 90); });
    ok &= WriteSkin(folder, 1002, 16, 16, [&](QPainter& p) { arrow(p, 0); });
    ok &= WriteSkin(folder, 1003, 16, 16, [&](QPainter& p) { arrow(p, 180); });
    // The vertical thumb is 12 x 19; 1005 is the same shape transposed for the horizontal
    // scroller.
    ok &= WriteSkin(folder, 1004, 12, 19, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 132, 150));
        p.drawRoundedRect(QRectF(1, 0.5, 10, 18), 4, 4);
    });
    ok &= WriteSkin(folder, 1005, 19, 12, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 132, 150));
        p.drawRoundedRect(QRectF(0.5, 1, 18, 10), 4, 4);
    });
    return ok;
}

bool CopyToolkitSkins(const QString& folder)
{
    bool ok = true;
    // Both ends are included; each id is written once at scale 1 as "<id>.png" and once at scale 2
    // as "<id>@2x.png".
    for (uint32_t id = skins::toolkit_ids::kFirst; id <= skins::toolkit_ids::kLast; ++id)
        for (int scale : {1, 2}) {
            const auto png = skins::toolkitControls(id, scale);
            QFile file(folder + (scale == 1 ? QStringLiteral("/%1.png") : QStringLiteral("/%1@2x.png")).arg(id));
            // An empty picture counts as a failure without opening a file. A write counts as done
            // only when every byte is written.
            ok &= !png.empty() && file.open(QIODevice::WriteOnly) &&
                  file.write(reinterpret_cast<const char*>(png.data()), static_cast<qint64>(png.size())) ==
                      static_cast<qint64>(png.size());
        }
    return ok;
}

QByteArray GalleryBadgePng()
{
    // Filling with transparent first keeps alpha 0 in the corners that the ellipse does not reach.
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter lives in an inner scope, so it has finished with the image before the image
        // is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(20, 20, 20);
        g.setColorAt(0, QColor(255, 160, 40, 255));
        // The centre is opaque, alpha 230 is reached 14 pixels out (0.7 of the radius), and the
        // edge at 20 fades to 0, which gives the translucent rim.
        g.setColorAt(0.7, QColor(240, 100, 30, 230));
        g.setColorAt(1, QColor(220, 60, 20, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(0, 0, 40, 40));
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(26, 26));
        p.drawLine(QPointF(26, 14), QPointF(14, 26));
    }
    QByteArray bytes;
    // The image is encoded into bytes through an in-memory buffer instead of a file.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
