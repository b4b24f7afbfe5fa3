/*
 * Renders one caller-supplied drawing at scale 1 and then scale 2 into transparent PNGs named by
 * id; the first save that fails ends the call with false.
 */
#include "tools/skin-writer/SkinWriter.h"

#include <QImage>
#include <QPainter>

namespace tools {

bool WriteSkin(const QString& folder, uint32_t id, int w, int h, const std::function<void(QPainter&)>& draw)
{
    for (int scale : {1, 2}) {
        QImage image(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The ratio lets draw() use logical w x h coordinates; at scale 2 each logical pixel
        // covers two image pixels.
        image.setDevicePixelRatio(scale);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p);
        p.end();
        const QString name = scale == 2 ? QStringLiteral("%1/%2@2x.png") : QStringLiteral("%1/%2.png");
        if (!image.save(name.arg(folder).arg(id)))
            return false;
    }
    return true;
}

} // namespace tools
