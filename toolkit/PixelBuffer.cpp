#include "toolkit/PixelBuffer.h"

#include <algorithm>
#include <utility>

namespace toolkit {

PixelBuffer::PixelBuffer(int width, int height, uint32_t fill)
    : owned_(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), fill),
      data_(owned_.empty() ? nullptr : owned_.data()), width_(std::max(width, 0)), height_(std::max(height, 0)),
      stride_(std::max(width, 0))
{
}

PixelBuffer::PixelBuffer(uint32_t* data, int width, int height, int stride)
    : data_(data), width_(width), height_(height), stride_(stride)
{
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
{
    *this = std::move(other);
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    const bool ownsOther = !other.owned_.empty();
    owned_ = std::move(other.owned_);
    data_ = ownsOther ? owned_.data() : other.data_;
    width_ = other.width_;
    height_ = other.height_;
    stride_ = other.stride_;
    other.owned_.clear();
    other.data_ = nullptr;
    other.width_ = other.height_ = other.stride_ = 0;
    return *this;
}

void PixelBuffer::Fill(uint32_t value)
{
    for (int y = 0; y < height_; ++y)
        std::fill_n(Row(y), width_, value);
}

} // namespace toolkit
