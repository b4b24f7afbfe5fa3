#pragma once
#include "platform/gui/PngBitmapLoader.h"
#include "toolkit/CCDecodedImage.h"

namespace tunedeck {

// Tunedeck's pictures, built into the program already decoded: a resource id
// and a device scale give the pixels. Image files from elsewhere (the online
// service's pictures) are decoded as PNG and the other formats Qt reads.
class SkinLoader : public toolkit::CCBitmapLoader {
public:
    // Pictures for device scales above `largestScale` are not decoded: on
    // screens of scale 1 they would only cost start-up time and memory.
    explicit SkinLoader(int largestScale = 2) : m_largestScale(largestScale) {}

    bool LoadResource(uint32_t id, int scale, toolkit::CCDecodedImage& out) override;
    bool Decode(const uint8_t* data, size_t size, toolkit::CCDecodedImage& out) override;

private:
    int m_largestScale;
    platform::gui::PngBitmapLoader m_png{{}};
};

} // namespace tunedeck
