#pragma once
#include "toolkit/CCDecodedImage.h"
#include "toolkit/PixelBuffer.h"

#include <cstdint>
#include <memory>

namespace toolkit {

// A picture of a logical size, with its pixels for device scale 1 and, when
// the resource has one, for scale 2 (twice as wide and tall). Pixels are
// premultiplied once when the bitmap is made.
class CCBitmap {
public:
    CCBitmap() = default;
    virtual ~CCBitmap() = default;
    CCBitmap(const CCBitmap&) = delete;
    CCBitmap& operator=(const CCBitmap&) = delete;

    // From decoded pictures: `scale2` may be null or invalid; one of the
    // wrong size is ignored. Not `valid` when `scale1` is invalid.
    static std::unique_ptr<CCBitmap> FromImages(const CCDecodedImage& scale1, const CCDecodedImage* scale2);
    // A 32-bit picture filled with 255 bytes (opaque white).
    static std::unique_ptr<CCBitmap> CreateBlank(int width, int height);
    // A drawable surface of a logical size holding device pixels at `scale`,
    // opaque black; the draw contexts of back buffers draw into it.
    static std::unique_ptr<CCBitmap> CreateSurface(int width, int height, int scale);

    // Makes `this` from pictures (see FromImages); for derived classes.
    void Assign(const CCDecodedImage& scale1, const CCDecodedImage* scale2);

    int Width() const { return width; }
    int Height() const { return height; }
    // Pixels for a device scale: the 2x pixels at scale 2 when present,
    // else the 1x pixels.
    const PixelBuffer& Pixels(int scale) const { return (scale == 2 && !pixels2.IsNull()) ? pixels2 : pixels1; }
    PixelBuffer& Pixels(int scale) { return (scale == 2 && !pixels2.IsNull()) ? pixels2 : pixels1; }
    bool HasScale(int scale) const { return scale == 1 ? !pixels1.IsNull() : !pixels2.IsNull(); }

    int width = 0;
    int height = 0;
    uint8_t hasAlpha = 0;    // 32 bits per pixel with a real alpha channel
    uint8_t useAlpha = 1;    // translucent drawing weighs by the source alpha
    uint8_t valid = 0;       // pixels are present
    uint8_t fullyOpaque = 0; // every pixel has alpha 255: drawing is a copy
    uint8_t transparent = 0; // asked for with the transparency flag of the cache

private:
    PixelBuffer pixels1;
    PixelBuffer pixels2;
};

} // namespace toolkit
