#pragma once
#include <cstdint>
#include <vector>

namespace toolkit {

// Rows of 32-bit pixels, top row first, each pixel 0xAARRGGBB with the colour
// premultiplied by alpha (the layout of a premultiplied ARGB32 raster image).
// Either owns its memory or borrows rows that someone else keeps alive.
class PixelBuffer {
public:
    PixelBuffer() = default;
    // Owned pixels, all set to `fill`.
    PixelBuffer(int width, int height, uint32_t fill = 0);
    // Borrowed pixels: `stride` is the distance between rows in pixels.
    PixelBuffer(uint32_t* data, int width, int height, int stride);

    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    bool IsNull() const { return data_ == nullptr; }
    uint32_t* Row(int y) { return data_ + static_cast<std::ptrdiff_t>(y) * stride_; }
    const uint32_t* Row(int y) const { return data_ + static_cast<std::ptrdiff_t>(y) * stride_; }
    uint32_t* Data() { return data_; }
    const uint32_t* Data() const { return data_; }
    uint32_t At(int x, int y) const { return Row(y)[x]; }
    void Fill(uint32_t value);

private:
    std::vector<uint32_t> owned_;
    uint32_t* data_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
};

} // namespace toolkit
