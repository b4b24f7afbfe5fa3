#include "tunedeck/SkinLoader.h"

#include "assets/skins/Skins.h"

namespace tunedeck {

bool SkinLoader::LoadResource(uint32_t id, int scale, toolkit::CCDecodedImage& out)
{
    if (scale > m_largestScale)
        return false;
    const auto png = skins::tunedeck(id, scale);
    return !png.empty() && m_png.Decode(png.data(), png.size(), out);
}

bool SkinLoader::Decode(const uint8_t* data, size_t size, toolkit::CCDecodedImage& out)
{
    return m_png.Decode(data, size, out);
}

} // namespace tunedeck
