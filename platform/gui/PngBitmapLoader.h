#pragma once
#include "toolkit/CCDecodedImage.h"

#include <cstdint>
#include <string>
#include <vector>

class QImage;

namespace platform::gui {

// The program's bitmap resources as PNG files named by id: "<id>.png" for
// scale 1 and "<id>@2x.png" for scale 2, looked up in each folder in turn
// (a folder may be a Qt resource path such as ":/skins").
class PngBitmapLoader : public toolkit::CCBitmapLoader {
public:
    explicit PngBitmapLoader(std::vector<std::string> folders);

    bool LoadResource(uint32_t id, int scale, toolkit::CCDecodedImage& out) override;
    bool Decode(const uint8_t* data, size_t size, toolkit::CCDecodedImage& out) override;

    // Straight ARGB rows of any image Qt read.
    static bool FromQImage(const QImage& image, toolkit::CCDecodedImage& out);

private:
    std::vector<std::string> m_folders;
};

} // namespace platform::gui
