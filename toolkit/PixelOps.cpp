#include "toolkit/PixelOps.h"

#include <algorithm>
#include <cstring>

namespace toolkit::pixel {

namespace {

constexpr uint32_t kLanes = 0x00FF00FFu;

// (channel * f) >> 8 for all four channels at once; exact while f <= 256.
inline uint32_t ScaleChannels(uint32_t p, uint32_t f)
{
    const uint32_t lo = ((p & kLanes) * f >> 8) & kLanes;
    const uint32_t hi = (((p >> 8) & kLanes) * f) & ~kLanes;
    return lo | hi;
}

// (t * ft + s * fs) >> 8 for all four channels; each lane's sum stays below
// 65536 for the weights the blend rules produce.
inline uint32_t MixChannels(uint32_t t, uint32_t ft, uint32_t s, uint32_t fs)
{
    const uint32_t lo = (((t & kLanes) * ft + (s & kLanes) * fs) >> 8) & kLanes;
    const uint32_t hi = (((t >> 8) & kLanes) * ft + ((s >> 8) & kLanes) * fs) & ~kLanes;
    return lo | hi;
}

// Source over target at full opacity: 255 copies, 0 keeps the target,
// otherwise target * (255 - a) >> 8 plus the source.
inline uint32_t OverOpaque(uint32_t t, uint32_t s)
{
    const uint32_t a = Alpha(s);
    if (a == 255)
        return s;
    if (a == 0)
        return t;
    return ScaleChannels(t, 255 - a) + s;
}

// Weights of the translucent rule for one context opacity A, by source
// alpha m: u = A * m >> 8 and w = u * 256 / m. Computed once per opacity
// instead of dividing for every pixel.
struct TranslucentWeights {
    int alpha = -1;
    uint16_t u[256];
    uint16_t w[256];

    void For(uint32_t A)
    {
        if (alpha == static_cast<int>(A))
            return;
        alpha = static_cast<int>(A);
        for (uint32_t m = 0; m < 256; ++m) {
            u[m] = static_cast<uint16_t>(A * m >> 8);
            w[m] = m == 0 ? 0 : static_cast<uint16_t>(u[m] * 256 / m);
        }
    }
};

thread_local TranslucentWeights t_weights;

// Source at context opacity A below 255.
inline uint32_t OverTranslucent(uint32_t t, uint32_t s, const BlendMode& mode, const TranslucentWeights& weights)
{
    const uint32_t A = mode.alpha;
    const uint32_t m = (mode.hasAlpha && mode.useAlpha) ? Alpha(s) : 255;
    const uint32_t u = weights.u[m];
    if (u == 0)
        return t;
    const uint32_t w = mode.hasAlpha ? weights.w[m] : A;
    return MixChannels(t, 255 - u, s, w);
}

inline uint32_t BlendOne(uint32_t t, uint32_t s, const BlendMode& mode, const TranslucentWeights& weights)
{
    if (mode.tinted)
        s = Tint(s, mode.tint);
    if (mode.alpha == 255)
        return mode.hasAlpha ? OverOpaque(t, s) : s;
    return OverTranslucent(t, s, mode, weights);
}

const TranslucentWeights& WeightsFor(const BlendMode& mode)
{
    if (mode.alpha < 255)
        t_weights.For(mode.alpha);
    return t_weights;
}

} // namespace

uint32_t Premultiply(uint32_t p)
{
    const uint32_t a = Alpha(p);
    if (a == 255)
        return p;
    const uint32_t r = ((p >> 16) & 0xFF) * a >> 8;
    const uint32_t g = ((p >> 8) & 0xFF) * a >> 8;
    const uint32_t b = (p & 0xFF) * a >> 8;
    return Pack(a, r, g, b);
}

uint32_t Tint(uint32_t p, CCColour tint)
{
    const uint32_t r = ((p >> 16) & 0xFF) * tint.red >> 8;
    const uint32_t g = ((p >> 8) & 0xFF) * tint.green >> 8;
    const uint32_t b = (p & 0xFF) * tint.blue >> 8;
    return Pack(Alpha(p), r, g, b);
}

void CopyRow(uint32_t* dst, const uint32_t* src, int count)
{
    if (count > 0)
        std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(uint32_t));
}

void BlendRow(uint32_t* dst, const uint32_t* src, int count, const BlendMode& mode)
{
    if (mode.alpha == 0)
        return;
    if (mode.alpha == 255 && !mode.tinted) {
        if (!mode.hasAlpha) {
            CopyRow(dst, src, count);
            return;
        }
        for (int i = 0; i < count; ++i)
            dst[i] = OverOpaque(dst[i], src[i]);
        return;
    }
    const TranslucentWeights& weights = WeightsFor(mode);
    for (int i = 0; i < count; ++i)
        dst[i] = BlendOne(dst[i], src[i], mode, weights);
}

void BlendRowDoubled(uint32_t* dst, const uint32_t* src, int count, const BlendMode& mode)
{
    if (mode.alpha == 0)
        return;
    const TranslucentWeights& weights = WeightsFor(mode);
    for (int i = 0; i < count; ++i) {
        dst[2 * i] = BlendOne(dst[2 * i], src[i], mode, weights);
        dst[2 * i + 1] = BlendOne(dst[2 * i + 1], src[i], mode, weights);
    }
}

void FillRowSolid(uint32_t* dst, int count, CCColour c)
{
    std::fill_n(dst, std::max(count, 0), Pack(255, c.red, c.green, c.blue));
}

void FillRowBlend(uint32_t* dst, int count, CCColour c, uint8_t alpha)
{
    if (alpha == 0)
        return;
    const uint32_t f = alpha;
    // The colour premultiplied by the fill's opacity, then source over target
    // with rounding to the nearest value.
    const uint32_t s = Pack(f, (c.red * f + 127) / 255, (c.green * f + 127) / 255, (c.blue * f + 127) / 255);
    const uint32_t keep = 255 - f;
    for (int i = 0; i < count; ++i) {
        const uint32_t t = dst[i];
        const uint32_t a = Alpha(s) + (Alpha(t) * keep + 127) / 255;
        const uint32_t r = ((s >> 16) & 0xFF) + (((t >> 16) & 0xFF) * keep + 127) / 255;
        const uint32_t g = ((s >> 8) & 0xFF) + (((t >> 8) & 0xFF) * keep + 127) / 255;
        const uint32_t b = (s & 0xFF) + ((t & 0xFF) * keep + 127) / 255;
        dst[i] = Pack(std::min(a, 255u), std::min(r, 255u), std::min(g, 255u), std::min(b, 255u));
    }
}

} // namespace toolkit::pixel
