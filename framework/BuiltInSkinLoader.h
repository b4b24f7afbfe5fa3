#pragma once
#include "assets/skins/Skins.h"
#include "platform/gui/PngBitmapLoader.h"
#include "toolkit/CCDecodedImage.h"

namespace framework {

// A program's pictures, built into it already decoded: a resource id and a
// device scale give the pixels, and a copy is all that is left to do while
// the program starts. Image files from elsewhere (the online service's
// pictures) are decoded as PNG and the other formats Qt reads.
class BuiltInSkinLoader : public toolkit::CCBitmapLoader {
public:
    using Lookup = skins::Pixels (*)(std::uint32_t id, int scale);
    // Pictures for device scales above `largestScale` are not copied: on
    // screens of scale 1 they would only cost start-up time and memory.
    explicit BuiltInSkinLoader(Lookup lookup, int largestScale = 2) : m_lookup(lookup), m_largestScale(largestScale) {}

    bool LoadResource(uint32_t id, int scale, toolkit::CCDecodedImage& out) override;
    bool Decode(const uint8_t* data, size_t size, toolkit::CCDecodedImage& out) override;

private:
    Lookup m_lookup;
    int m_largestScale;
    platform::gui::PngBitmapLoader m_png{{}};
};

} // namespace framework
