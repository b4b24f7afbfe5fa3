#pragma once
#include "toolkit/CControl.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace toolkit {

// Shows one picture received at run time (an image file held in memory:
// PNG, JPEG, BMP or GIF, decoded by the platform), unscaled at its top-left
// and cut at its edges. It takes no input.
class CCImageViewer : public CControl {
public:
    CCImageViewer(int32_t id, const CCRect& rect, CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    ~CCImageViewer() override;

    // Replaces the picture; no data, or data that does not decode, leaves the
    // viewer empty. Answers whether a picture is shown.
    bool SetImage(const uint8_t* data, size_t size);
    bool HasImage() const { return m_image != nullptr; }
    const CCBitmap* Image() const { return m_image.get(); }

    bool HitTest(int32_t, int32_t) override { return false; }
    void OnDraw(CCDrawContext& ctx) override;

private:
    std::unique_ptr<CCBitmap> m_image;
};

// A progress bar of two bitmaps: a frame, and a bar whose left part, in
// proportion to the value in its range, is drawn centred in the frame. It
// takes no input.
class CCSimpleProgress : public CControl {
public:
    // The rectangle is the top-left corner plus the frame's size (else the
    // bar's).
    CCSimpleProgress(int32_t id, CCPoint topLeft, uint32_t frameId, uint32_t barId, int32_t minimum, int32_t maximum,
                     CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    ~CCSimpleProgress() override;

    // Width of the bar's part shown at the current value.
    int32_t BarWidth() const;

    bool HitTest(int32_t, int32_t) override { return false; }
    void OnDraw(CCDrawContext& ctx) override;

    CCBitmap* barBitmap = nullptr; // the frame is the background
};

} // namespace toolkit
