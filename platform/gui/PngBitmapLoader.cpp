/*
 * Bitmap loading through Qt. LoadResource tries the id's file name in each folder in turn, and
 * Decode reads bytes in memory; both pass through FromQImage, which copies straight ARGB rows into
 * the decoded image.
 */
#include "platform/gui/PngBitmapLoader.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <cstring>

namespace platform::gui {

PngBitmapLoader::PngBitmapLoader(std::vector<std::string> folders) : m_folders(std::move(folders)) {}

bool PngBitmapLoader::FromQImage(const QImage& image, toolkit::CCDecodedImage& out)
{
    if (image.isNull())
        return false;
    // Straight, not premultiplied, 32-bit pixels. hasAlpha comes from the image as read, because
    // the converted one always has an alpha channel.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    out.width = straight.width();
    out.height = straight.height();
    out.hasAlpha = image.hasAlphaChannel();
    out.lasting = nullptr;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.pixels.data() + static_cast<size_t>(y) * out.width, straight.constScanLine(y),
                    static_cast<size_t>(out.width) * 4);
    return out.IsValid();
}

bool PngBitmapLoader::LoadResource(uint32_t id, int scale, toolkit::CCDecodedImage& out)
{
    const QString name = scale == 2 ? QStringLiteral("%1@2x.png").arg(id) : QStringLiteral("%1.png").arg(id);
    for (const std::string& folder : m_folders) {
        const QString path = QString::fromStdString(folder) + QLatin1Char('/') + name;
        // A missing file, or one that fails to decode, moves on to the next folder.
        if (!QFile::exists(path))
            continue;
        QImage image(path, "PNG");
        if (FromQImage(image, out))
            return true;
    }
    return false;
}

bool PngBitmapLoader::Decode(const uint8_t* data, size_t size, toolkit::CCDecodedImage& out)
{
    // Larger sizes are refused because QImage::fromData takes an int length.
    if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX))
        return false;
    return FromQImage(QImage::fromData(data, static_cast<int>(size)), out);
}

} // namespace platform::gui
