#pragma once
#include "toolkit/CCGeometry.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

namespace toolkit {

class PixelBuffer;

// One character's picture: an 8-bit coverage mask placed relative to the
// pen position on the baseline, and how far the pen then moves. Device
// pixels.
struct CCGlyph {
    int16_t left = 0;  // mask's left edge from the pen position
    int16_t top = 0;   // mask's top edge from the baseline (negative: above)
    int16_t width = 0; // mask size
    int16_t height = 0;
    int16_t advance = 0;
    uint32_t offset = 0; // first byte of the mask in CCGlyphSet::coverage
};

// The characters 32 to 255 of one font at one device scale, rendered by the
// platform so that drawing text afterwards is a blend of cached masks (no
// platform call and no allocation per line of text). A set may be rendered
// piece by piece, as texts need its characters: `missing` marks those not
// rendered yet (none in a set rendered whole).
struct CCGlyphSet {
    static constexpr uint32_t kFirst = 32;
    static constexpr uint32_t kLast = 255;

    int ascent = 0; // device pixels above and below the baseline
    int descent = 0;
    std::array<CCGlyph, kLast - kFirst + 1> glyphs{};
    std::vector<uint8_t> coverage;
    std::bitset<kLast - kFirst + 1> missing;

    // One bit per character of the set.
    using Characters = std::bitset<kLast - kFirst + 1>;

    bool Has(uint32_t codePoint) const { return codePoint >= kFirst && codePoint <= kLast; }
    // The characters of the UTF-8 text that are the set's.
    Characters CharactersOf(std::string_view utf8) const;
    // Takes the masks of `wanted` characters that this set lacks and
    // `rendered` has (a platform's cache of the same font and scale).
    void TakeRendered(const CCGlyphSet& rendered, const Characters& wanted);
    // Whether some character of the text is one of the set's but not rendered yet.
    bool Lacks(std::string_view utf8) const;
    const CCGlyph& At(uint32_t codePoint) const { return glyphs[codePoint - kFirst]; }
    // Whether every character of the UTF-8 text has a rendered glyph here.
    bool Covers(std::string_view utf8) const;
    // Width in device pixels of a text the set covers.
    int Advance(std::string_view utf8) const;
    // Blends the text in `colour` at `opacity` with its pen starting at
    // `penX` on `baseline` (device pixels), inside `clip` (device pixels).
    void Draw(PixelBuffer& target, std::string_view utf8, int penX, int baseline, const CCRect& clip, CCColour colour,
              uint8_t opacity) const;
};

// Decodes the next code point of UTF-8 text at `pos` and moves past it; a
// malformed byte reads as U+FFFD and moves one byte.
uint32_t NextCodePoint(std::string_view utf8, size_t& pos);
// Number of code points.
size_t CodePointCount(std::string_view utf8);
// Byte length of the first `count` code points (the whole text when shorter).
size_t CodePointPrefix(std::string_view utf8, size_t count);
// The byte where the code point holding byte `pos` starts (`pos` itself when
// it starts one, or is the end), so that a cut there splits no character.
size_t CodePointStart(std::string_view utf8, size_t pos);

} // namespace toolkit
