#include "tunedeck/SkinLoader.h"

#include "assets/skins/Skins.h"

namespace tunedeck {

bool SkinLoader::LoadResource(uint32_t id, int scale, toolkit::CCDecodedImage& out)
{
    if (scale > m_largestScale)
        return false;
    // Decoded when the program was built: a copy is all that is left to do.
    const skins::Pixels pixels = skins::tunedeckPixels(id, scale);
    if (!pixels.data)
        return false;
    out.width = pixels.width;
    out.height = pixels.height;
    out.hasAlpha = pixels.hasAlpha;
    out.pixels.assign(pixels.data, pixels.data + static_cast<size_t>(pixels.width) * pixels.height);
    return out.IsValid();
}

bool SkinLoader::Decode(const uint8_t* data, size_t size, toolkit::CCDecodedImage& out)
{
    return m_png.Decode(data, size, out);
}

} // namespace tunedeck
