/*
 * Implements a pixel buffer that either owns a vector of pixels or borrows a pointer with its own
 * row stride. m_data points at whichever is in use, so Row, At and Fill read both alike. The move
 * operations carry that choice across, and ReadOnly views carry a flag that callers test through
 * IsReadOnly.
 */
#include "toolkit/PixelBuffer.h"

#include <algorithm>
#include <utility>

namespace toolkit {

// Negative sizes count as 0. (3, -2) keeps width 3 but height 0 with no pixels, so IsNull is true.
// The stride equals the width.
PixelBuffer::PixelBuffer(int width, int height, uint32_t fill)
    : m_owned(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), fill),
      m_data(m_owned.empty() ? nullptr : m_owned.data()), m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_stride(std::max(width, 0))
{}

PixelBuffer::PixelBuffer(uint32_t* data, int width, int height, int stride)
    : m_data(data), m_width(width), m_height(height), m_stride(stride)
{}

PixelBuffer PixelBuffer::ReadOnly(const uint32_t* data, int width, int height)
{
    // Never written through: every writer asks IsReadOnly first.
    PixelBuffer view(const_cast<uint32_t*>(data), width, height, width);
    view.m_readOnly = true;
    return view;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
{
    *this = std::move(other);
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    // Decided before the move: owned pixels are re-pointed into the moved vector, whose storage
    // moves with it, while a borrowed pointer is copied as is.
    const bool ownsOther = !other.m_owned.empty();
    m_owned = std::move(other.m_owned);
    m_data = ownsOther ? m_owned.data() : other.m_data;
    m_width = other.m_width;
    m_height = other.m_height;
    m_stride = other.m_stride;
    m_readOnly = other.m_readOnly;
    // The source is left as a null, empty, writable buffer.
    other.m_readOnly = false;
    other.m_owned.clear();
    other.m_data = nullptr;
    other.m_width = other.m_height = other.m_stride = 0;
    return *this;
}

void PixelBuffer::Fill(uint32_t value)
{
    // Row by row, so with a stride wider than the width the pixels between rows stay untouched.
    for (int y = 0; y < m_height; ++y)
        std::fill_n(Row(y), m_width, value);
}

} // namespace toolkit
