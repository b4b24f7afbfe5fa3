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
    // Borrowed pixels that are never written (they may lie in read-only
    // memory): nothing draws into such a buffer.
    static PixelBuffer ReadOnly(const uint32_t* data, int width, int height);

    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_stride; }
    bool IsNull() const { return m_data == nullptr; }
    bool IsReadOnly() const { return m_readOnly; }
    uint32_t* Row(int y) { return m_data + static_cast<std::ptrdiff_t>(y) * m_stride; }
    const uint32_t* Row(int y) const { return m_data + static_cast<std::ptrdiff_t>(y) * m_stride; }
    uint32_t* Data() { return m_data; }
    const uint32_t* Data() const { return m_data; }
    uint32_t At(int x, int y) const { return Row(y)[x]; }
    void Fill(uint32_t value);

private:
    std::vector<uint32_t> m_owned;
    uint32_t* m_data = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    bool m_readOnly = false;
};

} // namespace toolkit
