/*
 * Decodes UTF-8 text one code point at a time and holds glyph coverage masks for a fixed range of
 * code points, with a bitset marking those not yet rendered. The decoder advances a byte position
 * and yields the replacement character U+FFFD for any malformed sequence. Coverage tests,
 * measuring and drawing all walk text with it. Draw blends each glyph mask over a 32-bit pixel
 * buffer with alpha in the top byte, source-over, clipped to both the clip rectangle and the
 * buffer.
 */
#include "toolkit/CCGlyphSet.h"

#include "toolkit/PixelBuffer.h"

#include <algorithm>

namespace toolkit {

namespace {
constexpr uint32_t kReplacement = 0xFFFD;

// x / 255 for x in 0..65025, exact.
inline uint32_t Div255(uint32_t x)
{
    // Exact for the products used below: 65025 gives (65026 + 254) >> 8 = 255, and 254 gives 0.
    return (x + 1 + ((x + 1) >> 8)) >> 8;
}
} // namespace

uint32_t NextCodePoint(std::string_view s, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    // Precondition: pos < s.size(). The byte there is read without a bound check.
    const uint8_t b0 = byte(pos);
    int extra = 0;
    uint32_t cp = 0;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        // A stray continuation byte or an invalid lead byte yields U+FFFD and moves one byte, so
        // decoding resynchronises at the next byte.
        ++pos;
        return kReplacement;
    }
    // A sequence cut off by the end of the text yields U+FFFD and advances one byte.
    if (pos + static_cast<size_t>(extra) >= s.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i) {
        const uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates are not rejected; any well-formed bit pattern is returned as
    // decoded.
    pos += static_cast<size_t>(extra) + 1;
    return cp;
}

size_t CodePointCount(std::string_view s)
{
    size_t n = 0;
    for (size_t pos = 0; pos < s.size(); ++n)
        NextCodePoint(s, pos);
    return n;
}

size_t CodePointPrefix(std::string_view s, size_t count)
{
    // Answers the byte length of the first `count` code points, or the whole length when there are
    // fewer.
    size_t pos = 0;
    for (size_t n = 0; n < count && pos < s.size(); ++n)
        NextCodePoint(s, pos);
    return pos;
}

size_t CodePointStart(std::string_view s, size_t pos)
{
    pos = std::min(pos, s.size());
    // Backs up over continuation bytes (10xxxxxx) to the lead byte. A position at or past the end
    // stays at the end.
    while (pos > 0 && pos < s.size() && (static_cast<uint8_t>(s[pos]) & 0xC0) == 0x80)
        --pos;
    return pos;
}

bool CCGlyphSet::Covers(std::string_view s) const
{
    for (size_t pos = 0; pos < s.size();) {
        const uint32_t cp = NextCodePoint(s, pos);
        // Characters outside the set's range count as not covered.
        if (!Has(cp) || missing[cp - kFirst])
            return false;
    }
    return true;
}

bool CCGlyphSet::Lacks(std::string_view s) const
{
    // Characters outside the range are ignored, so a false answer does not mean Covers is true.
    if (missing.none())
        return false;
    for (size_t pos = 0; pos < s.size();) {
        const uint32_t cp = NextCodePoint(s, pos);
        if (Has(cp) && missing[cp - kFirst])
            return true;
    }
    return false;
}

CCGlyphSet::Characters CCGlyphSet::CharactersOf(std::string_view utf8) const
{
    Characters characters;
    for (size_t pos = 0; pos < utf8.size();) {
        const uint32_t cp = NextCodePoint(utf8, pos);
        if (Has(cp))
            characters.set(cp - kFirst);
    }
    return characters;
}

void CCGlyphSet::TakeRendered(const CCGlyphSet& rendered, const Characters& wanted)
{
    ascent = rendered.ascent;
    descent = rendered.descent;
    // Copies only characters that were asked for, are still missing here, and were rendered in
    // `rendered`; glyphs already present are kept.
    const Characters copy = wanted & missing & ~rendered.missing;
    for (uint32_t i = 0; i < copy.size(); ++i) {
        if (!copy[i])
            continue;
        const CCGlyph& from = rendered.glyphs[i];
        CCGlyph& to = glyphs[i];
        to = from;
        // The mask bytes are appended to this set's coverage, so the glyph's offset is rebased to
        // the end of it.
        to.offset = static_cast<uint32_t>(coverage.size());
        const auto begin = rendered.coverage.begin() + from.offset;
        coverage.insert(coverage.end(), begin, begin + static_cast<std::ptrdiff_t>(from.width) * from.height);
        missing.reset(i);
    }
}

int CCGlyphSet::Advance(std::string_view s) const
{
    int width = 0;
    for (size_t pos = 0; pos < s.size();) {
        const uint32_t cp = NextCodePoint(s, pos);
        // Characters outside the range add nothing to the width.
        if (Has(cp))
            width += At(cp).advance;
    }
    return width;
}

void CCGlyphSet::Draw(PixelBuffer& target, std::string_view s, int penX, int baseline, const CCRect& clip,
                      CCColour colour, uint8_t opacity) const
{
    const CCRect bounds = clip.Intersected({0, 0, target.Width(), target.Height()});
    if (bounds.IsEmpty() || opacity == 0)
        return;
    for (size_t pos = 0; pos < s.size();) {
        const uint32_t cp = NextCodePoint(s, pos);
        if (!Has(cp))
            continue;
        const CCGlyph& g = At(cp);
        const CCRect mask{penX + g.left, baseline + g.top, penX + g.left + g.width, baseline + g.top + g.height};
        // The pen advances before the clip test, so glyphs that are clipped away still move the
        // following ones.
        penX += g.advance;
        const CCRect area = mask.Intersected(bounds);
        if (area.IsEmpty())
            continue;
        for (int y = area.top; y < area.bottom; ++y) {
            const uint8_t* cov = coverage.data() + g.offset + static_cast<size_t>(y - mask.top) * g.width;
            uint32_t* row = target.Row(y);
            for (int x = area.left; x < area.right; ++x) {
                const uint32_t c = cov[x - mask.left];
                if (c == 0)
                    continue;
                // Source-over blend: coverage 255 at opacity 128 gives a = 128 and inv = 127. The
                // destination alpha becomes (255 * 128 + da * 127) / 255.
                const uint32_t a = Div255(c * opacity);
                const uint32_t inv = 255 - a;
                const uint32_t d = row[x];
                const uint32_t da = d >> 24, dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
                row[x] = (Div255(255 * a + da * inv) << 24) | (Div255(colour.red * a + dr * inv) << 16) |
                         (Div255(colour.green * a + dg * inv) << 8) | Div255(colour.blue * a + db * inv);
            }
        }
    }
}

} // namespace toolkit
