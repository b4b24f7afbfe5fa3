/*
 * Builds the pictures for looking at the skins: a contact sheet that lays every skin of several
 * sets out in wrapped rows under one heading per set, and page previews that put a page background
 * together with its controls and sample texts. layOut works out every position and renders each
 * skin once, and contactSheet then paints the headings, captions, checkerboards and pictures. For
 * the previews, Pictures renders a whole set once keyed by id, and frame() cuts a single frame out
 * of a strip. Page backgrounds pass through keyedOut so that their magenta shows the canvas
 * beneath. All geometry is in logical pixels on images whose device pixel ratio is the scale.
 */
#include "tools/skin-generator/ContactSheet.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <map>

namespace skingen {

namespace {

using namespace colours;

// Rows wrap before a cell would reach past kSheetWidth - kGap, which is 1322 logical pixels.
constexpr qreal kSheetWidth = 1340;
constexpr qreal kGap = 18;
// kCaption is the band above each picture that holds its caption; kHeading is the height taken by
// each set's heading.
constexpr qreal kCaption = 18;
constexpr qreal kHeading = 30;

// The cells are counted from r's top-left corner, so every box starts with a white cell. The clip
// keeps the last partial row and column inside r. Example: the cell at left+8, top gives (1 + 0) %
// 2 = 1, so it is grey.
void checkerboard(QPainter& p, const QRectF& r)
{
    p.save();
    p.setClipRect(r);
    p.fillRect(r, Qt::white);
    const qreal cell = 8;
    for (qreal y = r.top(); y < r.bottom(); y += cell)
        for (qreal x = r.left(); x < r.right(); x += cell)
            if ((int((x - r.left()) / cell) + int((y - r.top()) / cell)) % 2)
                p.fillRect(QRectF(x, y, cell, cell), QColor(206, 206, 206));
    p.restore();
}

// The picture with its device pixel ratio set, so that it is drawn at its
// logical size without resampling.
QImage atScale(QImage img, int scale)
{
    img.setDevicePixelRatio(scale);
    return img;
}

// A page background as the window shows it: magenta keyed out.
QImage keyedOut(const QImage& page, int scale)
{
    // Converting to ARGB32 gives each pixel an alpha byte and lets a scan line be read as QRgb
    // words.
    QImage img = page.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Only the low 24 bits are compared, so magenta matches whatever its alpha byte is. A
        // match becomes 0, which is fully transparent in this non-premultiplied format.
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == 0xFF00FFu)
                line[x] = 0;
    }
    return atScale(img, scale);
}

// skin points into the SkinSet given to layOut, so the sets must outlive the Layout. The caption
// sits in the kCaption band above box.
struct Placed {
    const Skin* skin;
    QImage image;
    QRectF box; // logical, where the picture goes
};

struct Layout {
    std::vector<Placed> items;
    std::vector<std::pair<QString, QPointF>> headings;
    qreal height = 0;
};

// Each set gets a heading row, and its skins are then placed left to right. A cell is as wide as
// the whole strip (frame width times frames), but never narrower than 150 so that the caption has
// room. For example, the two-frame 10 x 10 tick box is 20 wide but takes a 150 cell.
Layout layOut(const std::vector<SkinSet>& sets, int scale)
{
    Layout out;
    qreal y = kGap;
    for (const SkinSet& set : sets) {
        out.headings.emplace_back(QStringLiteral("%1 (assets/skins/%1/, scale %2)").arg(set.folder).arg(scale),
                                  QPointF(kGap, y));
        y += kHeading;
        qreal x = kGap;
        qreal rowHeight = 0;
        for (const Skin& skin : set.skins) {
            const QSizeF size(skin.frame.width() * skin.frames, skin.frame.height());
            const qreal cellWidth = std::max<qreal>(size.width(), 150);
            // A cell wraps only when it is not first in its row, so a skin wider than the sheet
            // still gets a row to itself. Example: at x = 1200 a 150 cell would end at 1350 >
            // 1322, so it moves to x = 18, and y drops by the row's tallest cell plus the gap.
            if (x + cellWidth > kSheetWidth - kGap && x > kGap) {
                x = kGap;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            // Each skin is rendered here once, at the sheet's scale.
            out.items.push_back({&skin, atScale(render(skin, scale), scale), QRectF(QPointF(x, y + kCaption), size)});
            x += cellWidth + kGap;
            // The row height includes the caption band, so the next row starts below both the
            // captions and the pictures.
            rowHeight = std::max(rowHeight, kCaption + size.height());
        }
        // A set with no skins still takes its heading and 2 * kGap.
        y += rowHeight + 2 * kGap;
    }
    out.height = y;
    return out;
}

// The source rectangle is in device pixels and the target in logical ones. Example: a 30 x 30
// frame, index 2, at scale 2 has source x 120 and size 60 x 60, drawn into a 30 x 30 box.
void blitFrame(QPainter& p, const QPointF& at, const QImage& strip, const QSize& frame, int index, int scale)
{
    p.drawImage(QRectF(at, QSizeF(frame)), strip,
                QRectF(index * frame.width() * scale, 0, frame.width() * scale, frame.height() * scale));
}

QFont sampleFont(int points)
{
    // Point size becomes pixel size at 96 per inch with integer division: 10 pt gives 13 px, 11
    // gives 14, 12 gives 16.
    QFont f = uiFont(points * 96 / 72, false);
    return f;
}

// Drawn with drawText rather than drawLabel, so a sample text wider than its box is not reported
// as a problem.
void sampleText(QPainter& p, const QRectF& r, const QString& text, int points, const QColor& colour)
{
    p.save();
    p.setFont(sampleFont(points));
    p.setPen(colour);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

// The skins of one set by id, rendered at one scale.
class Pictures {
public:
    // emplace does not replace an existing key, so a duplicate id keeps the first skin. The stored
    // Skin pointers point into set, which must outlive this object.
    Pictures(const SkinSet& set, int scale) : m_scale(scale)
    {
        for (const Skin& s : set.skins)
            m_items.emplace(s.id, std::make_pair(&s, atScale(render(s, scale), scale)));
    }
    void frame(QPainter& p, std::uint32_t id, QPointF at, int index) const
    {
        // std::map::at throws std::out_of_range for an id that the set does not have.
        const auto& [skin, img] = m_items.at(id);
        blitFrame(p, at, img, skin->frame, index, m_scale);
    }
    const QImage& image(std::uint32_t id) const { return m_items.at(id).second; }

private:
    int m_scale;
    std::map<std::uint32_t, std::pair<const Skin*, QImage>> m_items;
};

// A 640 x 440 logical window over a checkerboard, so the parts of a page left transparent show as
// a pattern.
QImage canvas(int scale)
{
    QImage img(QSize(640, 440) * scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    QPainter p(&img);
    checkerboard(p, QRectF(0, 0, 640, 440));
    return img;
}

void tunedeckPage(QPainter& p, const Pictures& td, int scale)
{
    p.drawImage(QPointF(0, 0), keyedOut(td.image(200), scale));
    td.frame(p, 206, {613, 4}, 1);
    td.frame(p, 508, {19, 16}, 1);
    // The refresh button is shown lit (frame 0) because the preview draws the pointer over it.
    td.frame(p, 509, {513, 38}, 0);
    td.frame(p, 507, {19, 366}, 1);
    const QColor ink = kInk;
    sampleText(p, QRectF(155, 19, 245, 16), QStringLiteral("Signed in as player@example.com"), 10, ink);
    // the pictures the service sends
    p.fillRect(QRectF(19, 65, 40, 40), QColor(90, 96, 104));
    p.fillRect(QRectF(61, 65, 140, 40), QColor(200, 208, 216));
    sampleText(p, QRectF(66, 65, 130, 40), QStringLiteral("service logo"), 10, ink);
    const char* product[] = {"Firmware Version: 1.2.03", "Desktop Version:   1.0.03", "Hardware Version: 2.0.01"};
    for (int i = 0; i < 3; ++i)
        sampleText(p, QRectF(29, 120 + 16 * i, 165, 16), QString::fromLatin1(product[i]), 10, ink);
    const char* links[] = {"Quick start guide", "Tuning with the pedal", "Presets explained", "Updating the firmware",
                           "Tempo maps",        "Troubleshooting",       "Contact support"};
    for (int i = 0; i < 7; ++i)
        sampleText(p, QRectF(222, 75 + 16 * i, 255, 16), QString::fromLatin1(links[i]), 10,
                   i == 2 ? QColor(255, 128, 0) : ink);
    // tick decides whether a row gets a tick box and a kind column; ticked picks tick frame 0
    // (ticked) or 1.
    struct Row {
        const char* kind;
        const char* label;
        bool tick;
        bool ticked;
    } rows[] = {{"Firmware", "Firmware 1.3.0: faster tuning, new display modes", true, true},
                {"Configuration", "Factory presets, spring edition", true, false},
                {"", "Tempo map: practice set", true, false},
                {"", "Your pedal is registered. Thank you!", false, false}};
    for (int i = 0; i < 4; ++i) {
        // Rows are 16 pixels apart, starting at the table's top, 235.
        const qreal top = 235 + 16 * i;
        if (rows[i].tick) {
            td.frame(p, 5000, {29, top + 2}, rows[i].ticked ? 0 : 1);
            sampleText(p, QRectF(39, top, 130, 16), QString::fromLatin1(rows[i].kind), 10, ink);
            sampleText(p, QRectF(169, top, 430, 16), QString::fromLatin1(rows[i].label), 10, ink);
        } else {
            sampleText(p, QRectF(29, top, 130, 16), QString::fromLatin1(rows[i].label), 10, ink);
        }
    }
    // The scroll bar ends and thumbs are placed along the table's bottom and right edges.
    td.frame(p, 1000, {29, 344}, 0);
    td.frame(p, 1005, {45, 346}, 0);
    td.frame(p, 1001, {583, 344}, 0);
    td.frame(p, 1002, {599, 235}, 0);
    td.frame(p, 1004, {601, 251}, 0);
    td.frame(p, 1003, {599, 328}, 0);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 170, 90));
    p.drawEllipse(QRectF(25, 406, 16, 16));
    p.restore();
    sampleText(p, QRectF(46, 405, 570, 16), QStringLiteral("Connected to network"), 10, ink);
}

// With withLogin, the login panel goes at o, and its fields, buttons and tick are placed relative
// to o, matching the places its labels were drawn for.
QImage tunedeckPreview(const Pictures& td, int scale, bool withLogin)
{
    QImage img = canvas(scale);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    tunedeckPage(p, td, scale);
    if (withLogin) {
        const QPointF o(65, 117);
        p.drawImage(o, td.image(302));
        // The fields start at 185, where the panel's right-aligned labels end; the sample texts
        // start 3 pixels inside them.
        td.frame(p, 303, o + QPointF(185, 77), 0);
        td.frame(p, 303, o + QPointF(185, 109), 0);
        sampleText(p, QRectF(o + QPointF(188, 77), QSizeF(194, 16)), QStringLiteral("player@example.com"), 10, kInk);
        sampleText(p, QRectF(o + QPointF(188, 109), QSizeF(194, 16)), QStringLiteral("********"), 10, kInk);
        // drawRoundButton shows pressed for frame 1, so ok appears normal and cancel pressed; the
        // remember tick is shown ticked.
        td.frame(p, 165, o + QPointF(200, 142), 0);
        td.frame(p, 166, o + QPointF(300, 142), 1);
        td.frame(p, 5000, o + QPointF(420, 152), 0);
    }
    // the pointer over the refresh button
    td.frame(p, 300, {520, 46}, 0);
    return img;
}

QImage flashwellPreview(const Pictures& fw, int scale)
{
    QImage img = canvas(scale);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.drawImage(QPointF(0, 0), keyedOut(fw.image(200), scale));
    fw.frame(p, 205, {364, 78}, 1);
    fw.frame(p, 204, {364, 108}, 0);
    fw.frame(p, 206, {425, 15}, 1);
    sampleText(p, QRectF(180, 49, 99, 16), QStringLiteral("1.1.00"), 11, QColor(0, 0, 0x66));
    const char* lines[] = {"Firmware update ready (Version: 1.3.00)", "Device: Tuner Pedal", "Hardware version: 2.0.01",
                           "Firmware version: 1.2.03", "Ready to update"};
    for (int i = 0; i < 5; ++i)
        sampleText(p, QRectF(50, 80 + 16 * i, 290, 16), QString::fromLatin1(lines[i]), 12, Qt::black);
    fw.frame(p, 203, {40, 206}, 0);
    // the bar at 60 %, centred in the frame
    const QImage& bar = fw.image(202);
    // The bar at 60 % is 203 * 0.6 = 121.8 logical pixels wide, taken from the left 121.8 * scale
    // device pixels of the picture, so it is cut rather than squeezed. At 43,209 it sits 3 pixels
    // inside the 209 x 18 frame at 40,206.
    p.drawImage(QRectF(43, 209, 203 * 0.6, 12), bar, QRectF(0, 0, 203 * 0.6 * scale, 12 * scale));
    return img;
}

} // namespace

// The layout comes first because the sheet's height depends on it.
QImage contactSheet(const std::vector<SkinSet>& sets, int scale)
{
    const Layout layout = layOut(sets, scale);
    QImage img(QSizeF(kSheetWidth * scale, layout.height * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(QColor(250, 250, 250));
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Headings go through drawLabel, so a heading too wide for its row is reported.
    for (const auto& [text, at] : layout.headings)
        drawLabel(p, QRectF(at, QSizeF(kSheetWidth - 2 * kGap, kHeading - 6)), text, uiFont(16, true), kDeep,
                  Qt::AlignLeft | Qt::AlignVCenter);
    const QFont caption = uiFont(11, false);
    for (const Placed& item : layout.items) {
        const Skin& s = *item.skin;
        // Example caption: "206 close  30x30 x3 frames".
        QString text = QStringLiteral("%1 %2  %3x%4").arg(s.id).arg(s.title).arg(s.frame.width()).arg(s.frame.height());
        if (s.frames > 1)
            text += QStringLiteral(" x%1 frames").arg(s.frames);
        p.setFont(caption);
        p.setPen(kMuted);
        // The caption box is a fixed 400 wide whatever the cell, and its text is bottom-aligned 3
        // pixels above the picture.
        p.drawText(QRectF(item.box.left(), item.box.top() - kCaption, 400, kCaption - 3),
                   Qt::AlignLeft | Qt::AlignBottom, text);
        checkerboard(p, item.box);
        p.drawImage(item.box.topLeft(), item.image);
        // frame boundaries of a strip
        p.setPen(QPen(QColor(255, 0, 0, 120), 0));
        for (int i = 1; i < s.frames; ++i) {
            const qreal x = item.box.left() + i * s.frame.width();
            p.drawLine(QPointF(x, item.box.bottom() + 1), QPointF(x, item.box.bottom() + 4));
        }
    }
    return img;
}

// Each set is rendered once and shared by both Tunedeck previews.
std::vector<std::pair<QString, QImage>> pagePreviews(const SkinSet& tunedeck, const SkinSet& flashwell, int scale)
{
    const Pictures td(tunedeck, scale);
    const Pictures fw(flashwell, scale);
    return {{QStringLiteral("tunedeck"), tunedeckPreview(td, scale, false)},
            {QStringLiteral("tunedeck-login"), tunedeckPreview(td, scale, true)},
            {QStringLiteral("flashwell"), flashwellPreview(fw, scale)}};
}

} // namespace skingen
