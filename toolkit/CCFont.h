#pragma once
#include "toolkit/CCGeometry.h"
#include "toolkit/CCVectorPainter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace toolkit {

class CCDrawContext;
class CCImageStrip;
struct CCGlyphSet;

// The colour text takes when nobody chose one: white.
constexpr CCColour kDefaultTextColour{255, 255, 255, 255};

// A font description, compared field by field: family 1 is sans-serif, 0 is
// serif, any other value a sans-serif face with the serif hint; size in
// points.
struct CCFontSpec {
    int32_t family = 1;
    int32_t bold = 0;
    uint8_t size = 10;
    uint8_t italic = 0;
    CCColour colour = kDefaultTextColour;
    friend bool operator==(const CCFontSpec&, const CCFontSpec&) = default;
};

// Text alignments of a text control (the object's `alignment`).
enum : int { kTextLeft = 0, kTextRight = 1, kTextCentre = 2, kTextCentreShortened = 3 };

// A font of one description and colour. Text is drawn from glyph masks the
// platform renders once per device scale; text with characters outside them
// is drawn by the platform painter instead.
class CCFont {
public:
    // `face` empty or null: "Arial" for family 1, "Times New Roman" for 0,
    // "Arial" otherwise. Height is size x 96 / 72 pixels.
    CCFont(const CCFontSpec& description, const char* face);
    virtual ~CCFont();
    CCFont(const CCFont&) = delete;
    CCFont& operator=(const CCFont&) = delete;

    // One line, vertically centred in `rect`, aligned by `alignment` (0 left,
    // 1 right, 2 centred, 3 centred and shortened with "..." in the middle
    // when too wide), never cut at the rectangle (only at the clip).
    virtual void DrawText(CCDrawContext& ctx, std::string_view text, const CCRect& rect, int alignment);
    // Width in logical pixels as drawn on `ctx`.
    virtual int TextWidth(CCDrawContext& ctx, std::string_view text);
    // Width in logical pixels on a scale-1 screen.
    virtual int TextWidthOnScreen(std::string_view text);
    // Width in logical pixels as drawn on a screen of `scale` (1 or 2),
    // rounded up: glyphs hinted for a scale-2 screen may come out wider.
    virtual int TextWidthAtScale(std::string_view text, int scale);
    virtual int SizeInPoints() const { return m_description.size; }

    const CCFontSpec& Description() const { return m_description; }
    const CCTextStyle& Style() const { return m_style; }

    CCColour colour;

protected:
    CCFont() = default;

    // Writes the shortened form of `text` ("head...tail" narrower than
    // `width`) into `buffer` and answers it.
    std::string_view Shorten(CCDrawContext& ctx, std::string_view text, int width, char* buffer, size_t capacity);

private:
    // The glyph masks for the context's scale with those of `text` rendered;
    // null when the painter cannot render them. A set is never changed once
    // handed out: one that lacks characters is replaced by a larger copy.
    std::shared_ptr<const CCGlyphSet> Glyphs(CCDrawContext& ctx, std::string_view text);
    std::shared_ptr<const CCGlyphSet> GlyphsFor(CCVectorPainter* painter, int scale, std::string_view text);

    CCFontSpec m_description;
    CCTextStyle m_style;
    std::mutex m_glyphMutex;
    std::shared_ptr<const CCGlyphSet> m_glyphs[2];
    CCVectorPainter* m_glyphPainter[2] = {nullptr, nullptr}; // who was asked
};

// A font whose characters are the frames of an image strip, from code 32 up,
// each as wide as a frame. Drawn in the strip's own colours.
class CCBitmapFont : public CCFont {
public:
    // Takes one reference on `strip` from the cache and gives it back.
    explicit CCBitmapFont(CCImageStrip* strip);
    ~CCBitmapFont() override;

    void DrawText(CCDrawContext& ctx, std::string_view text, const CCRect& rect, int alignment) override;
    int TextWidth(CCDrawContext& ctx, std::string_view text) override;
    int TextWidthOnScreen(std::string_view text) override;
    int TextWidthAtScale(std::string_view text, int) override { return TextWidthOnScreen(text); }
    int SizeInPoints() const override;

private:
    CCImageStrip* m_strip;
};

// The process-wide font cache: the font of an equal description (the face is
// not part of the key), made on first request. Fonts live until the toolkit
// stops.
CCFont* LookupFont(const CCFontSpec& description, const char* face = nullptr);
// The font every control starts with: sans-serif, 10 points, white.
CCFont* DefaultFont();
// Deletes every cached font (toolkit stop).
void ClearFontCache();
// Number of cached fonts.
size_t FontCacheSize();

} // namespace toolkit
