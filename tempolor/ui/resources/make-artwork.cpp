// Draws Tempolor's artwork (application icon, background logo, firmware
// tab logo, maker's logo) into PNG files, each at scale 1 and at scale 2
// ("name@2x.png", which Qt picks on a screen of scale 2). The pictures are
// kept in the repository; run this again after changing a drawing:
//   cmake --build <build> --target tempolor-artwork
//   <build>/tempolor/ui/tempolor-artwork tempolor/ui/resources/Resources packaging/tempolor
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor kDeep(18, 62, 96);
const QColor kBright(38, 132, 176);
const QColor kAccent(242, 176, 60);

// A metronome in a unit box (0..1): a tapered body, a dial window, a
// pendulum leaning to the right with its weight, and a foot.
void metronome(QPainter& p, const QRectF& box, const QColor& body, const QColor& detail, bool filled)
{
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width(), box.height());
    QPainterPath shape;
    shape.moveTo(0.40, 0.08);
    shape.lineTo(0.60, 0.08);
    shape.lineTo(0.80, 0.86);
    shape.lineTo(0.20, 0.86);
    shape.closeSubpath();
    QPen pen(body, 0.045, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(filled ? QBrush(body) : QBrush(Qt::NoBrush));
    p.drawPath(shape);
    p.setPen(QPen(filled ? detail : body, 0.045, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0.14, 0.90), QPointF(0.86, 0.90));
    // the scale
    p.setPen(QPen(detail, 0.018, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const double y = 0.30 + i * 0.09;
        p.drawLine(QPointF(0.47, y), QPointF(0.53, y));
    }
    // the pendulum and its weight
    p.setPen(QPen(kAccent, 0.04, Qt::SolidLine, Qt::RoundCap));
    const QPointF pivot(0.50, 0.78);
    const QPointF tip(0.74, 0.14);
    p.drawLine(pivot, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    const QPointF weight = pivot + (tip - pivot) * 0.62;
    p.drawEllipse(weight, 0.065, 0.065);
    p.drawEllipse(pivot, 0.035, 0.035);
    p.restore();
}

QImage appIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kBright);
    g.setColorAt(1, kDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, size * 0.2, size * 0.2);
    metronome(p, r.adjusted(size * 0.12, size * 0.1, -size * 0.12, -size * 0.06), Qt::white, kDeep, true);
    return img;
}

// A transparent canvas of the logical size w x h at the given scale; the
// drawings below use logical coordinates.
QImage canvas(int w, int h, int scale)
{
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::transparent);
    return img;
}

QImage backLogo(int scale)
{
    QImage img = canvas(300, 300, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.22);
    // concentric beats behind the metronome
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(kBright, 6 - i));
        p.setBrush(Qt::NoBrush);
        const double radius = 56 + i * 28;
        p.drawEllipse(QPointF(150, 160), radius, radius);
    }
    metronome(p, QRectF(80, 60, 140, 200), kDeep, Qt::white, true);
    return img;
}

QImage firmwareLogo(int scale)
{
    QImage img = canvas(220, 150, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.35);
    // a chip with its pins
    const QRectF chip(70, 62, 80, 62);
    p.setPen(QPen(kDeep, 3));
    p.setBrush(QColor(220, 234, 244));
    p.drawRoundedRect(chip, 6, 6);
    p.setPen(QPen(kDeep, 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const double x = chip.left() + 12 + i * 14;
        p.drawLine(QPointF(x, chip.top() - 10), QPointF(x, chip.top()));
        p.drawLine(QPointF(x, chip.bottom()), QPointF(x, chip.bottom() + 10));
    }
    // an arrow coming down into it
    p.setPen(QPen(kAccent, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(110, 8), QPointF(110, 46));
    p.drawPolyline(QPolygonF({QPointF(96, 33), QPointF(110, 47), QPointF(124, 33)}));
    p.setPen(QPen(kBright, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(110, 93), 14, 14);
    return img;
}

QImage makerLogo(int scale)
{
    QImage img = canvas(190, 30, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // the mark: a ring with a beat through it
    p.setPen(QPen(kBright, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(15, 15), 10, 10);
    p.setPen(QPen(kAccent, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
    QFont bold(QStringLiteral("Liberation Sans"));
    bold.setPixelSize(15);
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(kDeep);
    p.drawText(QRectF(32, 0, 160, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUORVANE"));
    const int w = p.fontMetrics().horizontalAdvance(QStringLiteral("QUORVANE "));
    QFont light = bold;
    light.setBold(false);
    p.setFont(light);
    p.setPen(kBright);
    p.drawText(QRectF(32 + w, 0, 160, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ZORADA"));
    return img;
}

bool save(const QImage& img, const QString& path)
{
    if (!img.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tempolor-artwork RESOURCE_DIR PACKAGING_DIR\n");
        return 1;
    }
    const QDir res(QString::fromLocal8Bit(argv[1]));
    const QDir pkg(QString::fromLocal8Bit(argv[2]));
    bool ok = true;
    for (int scale : {1, 2}) {
        const QString suffix = scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png");
        QImage icon = appIcon(128 * scale);
        icon.setDevicePixelRatio(scale);
        ok = ok && save(icon, res.filePath("appIcon" + suffix)) &&
             save(backLogo(scale), res.filePath("backLogo" + suffix)) &&
             save(firmwareLogo(scale), res.filePath("logo" + suffix)) &&
             save(makerLogo(scale), res.filePath("quorvaneLogo" + suffix));
    }
    for (int size : {48, 128, 256})
        ok = ok && save(appIcon(size), pkg.filePath(QStringLiteral("tempolor-%1.png").arg(size)));
    return ok ? 0 : 1;
}
