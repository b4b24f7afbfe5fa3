/*
 * Turns decoded pictures into CCBitmaps whose pixels are premultiplied once, at creation.
 * FromImages and derived classes go through Assign, which checks the scale-2 size and records
 * whether any pixel is translucent. CreateBlank and CreateSurface instead fill fresh buffers with
 * a single opaque colour.
 */
#include "toolkit/CCBitmap.h"

#include "toolkit/PixelOps.h"

namespace toolkit {

namespace {

bool AllOpaque(const uint32_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (pixel::Alpha(pixels[i]) != 255)
            return false;
    return true;
}

// Copies a decoded picture into premultiplied pixels; reports whether any
// pixel is not fully opaque. An opaque picture that lasts as long as the
// program is its own premultiplied form: it is used where it is.
PixelBuffer Premultiplied(const CCDecodedImage& image, bool& anyTranslucent)
{
    // An opaque lasting picture returns early without touching anyTranslucent, which is right
    // because nothing in it is translucent.
    if (image.lasting && AllOpaque(image.lasting, static_cast<size_t>(image.width) * image.height))
        return PixelBuffer::ReadOnly(image.lasting, image.width, image.height);
    PixelBuffer out(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* src = image.Data() + static_cast<size_t>(y) * image.width;
        uint32_t* dst = out.Row(y);
        for (int x = 0; x < image.width; ++x) {
            // Without an alpha channel the top byte is forced to 0xFF, so its old contents never
            // make a pixel count as translucent.
            const uint32_t p = image.hasAlpha ? src[x] : (src[x] | 0xFF000000u);
            anyTranslucent |= pixel::Alpha(p) != 255;
            dst[x] = pixel::Premultiply(p);
        }
    }
    return out;
}

} // namespace

void CCBitmap::Assign(const CCDecodedImage& scale1, const CCDecodedImage* scale2)
{
    // Cleared first so that every early return leaves the bitmap not valid.
    valid = 0;
    if (!scale1.IsValid())
        return;
    width = scale1.width;
    height = scale1.height;
    hasAlpha = scale1.hasAlpha ? 1 : 0;
    bool translucent = false;
    pixels1 = Premultiplied(scale1, translucent);
    // A 16x16 picture accepts only a 32x32 scale-2 picture. Any other size is skipped, and
    // Pixels(2) then falls back to pixels1.
    if (scale2 && scale2->IsValid() && scale2->width == 2 * width && scale2->height == 2 * height)
        pixels2 = Premultiplied(*scale2, translucent);
    // The flag covers both scales, because Premultiplied only ever ORs into the shared flag.
    fullyOpaque = translucent ? 0 : 1;
    valid = 1;
}

std::unique_ptr<CCBitmap> CCBitmap::FromImages(const CCDecodedImage& scale1, const CCDecodedImage* scale2)
{
    auto bitmap = std::make_unique<CCBitmap>();
    bitmap->Assign(scale1, scale2);
    return bitmap;
}

std::unique_ptr<CCBitmap> CCBitmap::CreateBlank(int width, int height)
{
    auto bitmap = std::make_unique<CCBitmap>();
    if (width <= 0 || height <= 0)
        return bitmap;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->hasAlpha = 1;
    bitmap->fullyOpaque = 1;
    bitmap->pixels1 = PixelBuffer(width, height, 0xFFFFFFFFu);
    bitmap->valid = 1;
    return bitmap;
}

std::unique_ptr<CCBitmap> CCBitmap::CreateSurface(int width, int height, int scale)
{
    auto bitmap = std::make_unique<CCBitmap>();
    if (width <= 0 || height <= 0 || (scale != 1 && scale != 2))
        return bitmap;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->hasAlpha = 1;
    bitmap->fullyOpaque = 1;
    // Only one buffer is filled, so HasScale is true just for the requested scale.
    if (scale == 1)
        bitmap->pixels1 = PixelBuffer(width, height, 0xFF000000u);
    else
        bitmap->pixels2 = PixelBuffer(2 * width, 2 * height, 0xFF000000u);
    bitmap->valid = 1;
    return bitmap;
}

} // namespace toolkit
