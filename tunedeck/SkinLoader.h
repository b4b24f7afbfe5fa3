#pragma once
#include "platform/gui/PngBitmapLoader.h"
#include "toolkit/CCDecodedImage.h"

namespace tunedeck {

// Tunedeck's pictures, built into the program: a resource id and a device
// scale give the PNG that the loader decodes.
class SkinLoader : public toolkit::CCBitmapLoader {
public:
    bool LoadResource(uint32_t id, int scale, toolkit::CCDecodedImage& out) override;
    bool Decode(const uint8_t* data, size_t size, toolkit::CCDecodedImage& out) override;

private:
    platform::gui::PngBitmapLoader m_png{{}};
};

} // namespace tunedeck
