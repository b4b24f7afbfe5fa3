#pragma once
#include "toolkit/CCBitmap.h"

#include <cstdint>
#include <memory>

namespace toolkit {

// A bitmap holding equal frames side by side, numbered from the left from 0.
class CCImageStrip : public CCBitmap {
public:
    // Made with a frame width (count = width / frame width) or a frame count
    // (frame width = width / count). A zero divisor gives no frames.
    static std::unique_ptr<CCImageStrip> ByFrameWidth(const CCDecodedImage& scale1, const CCDecodedImage* scale2,
                                                      int frameWidth);
    static std::unique_ptr<CCImageStrip> ByFrameCount(const CCDecodedImage& scale1, const CCDecodedImage* scale2,
                                                      int frameCount);

    // The frame an index shows: an index past the last frame shows the last.
    int ClampFrame(int index) const;

    uint16_t frameWidth = 0;
    uint16_t frameCount = 0;
};

} // namespace toolkit
