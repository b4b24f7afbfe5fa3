/*
 * Fills decoded images from pixels built into the program, found by id and scale through the
 * lookup function; any other image data goes to the PNG loader.
 */
#include "framework/BuiltInSkinLoader.h"

namespace framework {

bool BuiltInSkinLoader::LoadResource(uint32_t id, int scale, toolkit::CCDecodedImage& out)
{
    // Scales above the largest one and a loader built without a lookup both fail, as does an id
    // the lookup has no pixels for.
    if (scale > m_largestScale || !m_lookup)
        return false;
    const skins::Pixels pixels = m_lookup(id, scale);
    if (!pixels.data)
        return false;
    out.width = pixels.width;
    out.height = pixels.height;
    out.hasAlpha = pixels.hasAlpha;
    out.pixels.clear();
    out.lasting = pixels.data; // built into the program: borrowed, never copied
    return out.IsValid();
}

bool BuiltInSkinLoader::Decode(const uint8_t* data, size_t size, toolkit::CCDecodedImage& out)
{
    return m_png.Decode(data, size, out);
}

} // namespace framework
