#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace toolkit {

// A picture as an image decoder hands it over: rows top first, each pixel
// straight (not premultiplied) 0xAARRGGBB. `hasAlpha` is false for a picture
// without an alpha channel (its alpha bytes are all 255).
struct CCDecodedImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = true;
    std::vector<uint32_t> pixels;
    // Pixels that live as long as the program (built into it), used in
    // place of `pixels`, which then stays empty: nothing copies them, and an
    // opaque picture is drawn from them where they are.
    const uint32_t* lasting = nullptr;

    const uint32_t* Data() const { return lasting ? lasting : pixels.data(); }
    bool IsValid() const
    {
        return width > 0 && height > 0 &&
               (lasting || pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height));
    }
};

// Where the program's bitmap resources come from. Each resource id has a
// picture for device scale 1 and, optionally, one twice as large for scale 2.
class CCBitmapLoader {
public:
    virtual ~CCBitmapLoader() = default;
    // The picture of resource `id` for device scale `scale` (1 or 2); false
    // when there is none or it cannot be decoded.
    virtual bool LoadResource(uint32_t id, int scale, CCDecodedImage& out) = 0;
    // Decodes an image file held in memory (PNG and the other formats the
    // platform reads); false for data it cannot read.
    virtual bool Decode(const uint8_t* data, size_t size, CCDecodedImage& out) = 0;
};

} // namespace toolkit
