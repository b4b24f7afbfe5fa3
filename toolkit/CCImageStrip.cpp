/*
 * Builds frame strips from decoded images and picks a frame by index. Each factory lets Assign
 * load the pictures first, then splits the width only when that load succeeded. An invalid picture
 * or a non-positive argument leaves both frame fields at zero, so ClampFrame then answers 0.
 */
#include "toolkit/CCImageStrip.h"

#include <algorithm>

namespace toolkit {

std::unique_ptr<CCImageStrip> CCImageStrip::ByFrameWidth(const CCDecodedImage& scale1, const CCDecodedImage* scale2,
                                                         int frameWidth)
{
    auto strip = std::make_unique<CCImageStrip>();
    strip->Assign(scale1, scale2);
    if (strip->valid && frameWidth > 0) {
        strip->frameWidth = static_cast<uint16_t>(frameWidth);
        // Integer division drops the remainder: a 100-pixel strip with 30-pixel frames gives 3
        // frames, and its last 10 columns belong to none.
        strip->frameCount = static_cast<uint16_t>(strip->width / frameWidth);
    }
    return strip;
}

std::unique_ptr<CCImageStrip> CCImageStrip::ByFrameCount(const CCDecodedImage& scale1, const CCDecodedImage* scale2,
                                                         int frameCount)
{
    auto strip = std::make_unique<CCImageStrip>();
    strip->Assign(scale1, scale2);
    if (strip->valid && frameCount > 0) {
        strip->frameCount = static_cast<uint16_t>(frameCount);
        strip->frameWidth = static_cast<uint16_t>(strip->width / frameCount);
    }
    return strip;
}

int CCImageStrip::ClampFrame(int index) const
{
    if (frameCount == 0)
        return 0;
    // Negative indices go to frame 0, and indices past the end go to the last frame.
    return std::clamp(index, 0, frameCount - 1);
}

} // namespace toolkit
