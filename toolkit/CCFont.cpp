/*
 * Draws and measures single lines of text for the toolkit, and keeps a process-wide cache of fonts
 * keyed by description. A vector font draws from shared glyph-mask sets the painter renders per
 * device scale (one slot for scale 2, one for everything else) and falls back to the painter's own
 * text calls when a set does not cover the text. Sets handed out are never modified: missing
 * characters are rendered into a copy that replaces the slot under a mutex. A bitmap font instead
 * draws each character as a frame of an image strip.
 */
#include "toolkit/CCFont.h"

#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCGlyphSet.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/CCToolkit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace toolkit {

namespace {

constexpr std::string_view kEllipsis = "...";
// Longest text the shortened form is built from (bytes).
constexpr size_t kShortenBuffer = 512;

// Fonts are owned through unique_ptr, so the pointers LookupFont hands out stay put while the
// vector grows, until ClearFontCache.
struct FontCache {
    std::mutex mutex;
    std::vector<std::unique_ptr<CCFont>> fonts;
};

FontCache& Cache()
{
    // A function-local static is constructed once on first use, even with concurrent callers.
    static FontCache cache;
    return cache;
}

const char* DefaultFace(int32_t family)
{
    return family == 0 ? "Times New Roman" : "Arial";
}

// Text is kept off the rectangle's side edges by a sixth of its height, as
// a typographic layout box pads a line.
int SidePadding(const CCTextStyle& style)
{
    // For example, a 10-point font is 13 pixels high and gets 2 pixels of padding.
    return style.pixelHeight / 6;
}

} // namespace

CCFont::CCFont(const CCFontSpec& description, const char* face) : colour(description.colour), m_description(description)
{
    m_style.face = face && *face ? face : DefaultFace(description.family);
    // Points to pixels at 96 per inch: 10 points give 960 / 72 = 13 pixels after integer division.
    m_style.pixelHeight = description.size * 96 / 72;
    m_style.bold = description.bold != 0;
    m_style.italic = description.italic != 0;
}

CCFont::~CCFont() = default;

std::shared_ptr<const CCGlyphSet> CCFont::GlyphsFor(CCVectorPainter* painter, int scale, std::string_view text)
{
    if (!painter)
        return nullptr;
    // Scale 2 uses slot 1; any other scale shares slot 0.
    const int i = scale == 2 ? 1 : 0;
    std::lock_guard lock(m_glyphMutex);
    // A new painter invalidates the slot. The painter is recorded even when rendering fails, and a
    // null slot is then not retried for that painter.
    if (m_glyphPainter[i] != painter) {
        m_glyphPainter[i] = painter;
        auto set = std::make_shared<CCGlyphSet>();
        set->missing.set();
        // Rendering starts from a set with every character marked missing, so only the characters
        // of `text` are asked for. If that fails, a full render on a fresh set is tried.
        if (painter->RenderMissingGlyphs(m_style, scale, *set, text)) {
            m_glyphs[i] = std::move(set);
        } else {
            set = std::make_shared<CCGlyphSet>();
            m_glyphs[i] = painter->RenderGlyphs(m_style, scale, *set) ? std::move(set) : nullptr;
        }
    } else if (m_glyphs[i] && m_glyphs[i]->Lacks(text)) {
        // Text drawn elsewhere may still read the current set: extend a copy.
        auto set = std::make_shared<CCGlyphSet>(*m_glyphs[i]);
        if (painter->RenderMissingGlyphs(m_style, scale, *set, text))
            m_glyphs[i] = std::move(set);
    }
    return m_glyphs[i];
}

std::shared_ptr<const CCGlyphSet> CCFont::Glyphs(CCDrawContext& ctx, std::string_view text)
{
    return GlyphsFor(ctx.Painter(), ctx.Scale(), text);
}

int CCFont::TextWidth(CCDrawContext& ctx, std::string_view text)
{
    if (text.empty())
        return 0;
    const auto glyphs = Glyphs(ctx, text);
    if (glyphs && glyphs->Covers(text)) {
        const int s = ctx.Scale();
        // Advances are in device pixels and are rounded up to logical pixels: 25 at scale 2 gives
        // 13.
        return (glyphs->Advance(text) + s - 1) / s;
    }
    return ctx.TextWidth(m_style, text);
}

int CCFont::TextWidthAtScale(std::string_view text, int scale)
{
    if (text.empty())
        return 0;
    CCVectorPainter* painter = DefaultPainter();
    // Any scale other than 2 is measured as scale 1.
    const int s = scale == 2 ? 2 : 1;
    const auto glyphs = GlyphsFor(painter, s, text);
    if (glyphs && glyphs->Covers(text))
        return (glyphs->Advance(text) + s - 1) / s;
    // Without a default painter the width is 0.
    return painter ? painter->TextWidth(m_style, text) : 0;
}

int CCFont::TextWidthOnScreen(std::string_view text)
{
    if (text.empty())
        return 0;
    CCVectorPainter* painter = DefaultPainter();
    const auto glyphs = GlyphsFor(painter, 1, text);
    if (glyphs && glyphs->Covers(text))
        return glyphs->Advance(text);
    return painter ? painter->TextWidth(m_style, text) : 0;
}

std::string_view CCFont::Shorten(CCDrawContext& ctx, std::string_view text, int width, char* buffer, size_t capacity)
{
    // The head: characters from the start while it stays narrower than half
    // (and leaves the buffer room for the ellipsis).
    size_t head = 0;
    // Each step takes one whole code point, so the buffer never holds a split UTF-8 sequence. For
    // width 100 the head grows while its own width stays under 50.
    while (head < text.size()) {
        size_t next = head;
        NextCodePoint(text, next);
        if (next + kEllipsis.size() > capacity || TextWidth(ctx, text.substr(0, next)) >= width / 2)
            break;
        head = next;
    }
    std::memcpy(buffer, text.data(), head);
    std::memcpy(buffer + head, kEllipsis.data(), kEllipsis.size());
    size_t length = head + kEllipsis.size();
    // The tail: as many characters from the end as keep the whole narrower.
    size_t tail = text.size();
    // Each candidate tail is copied in after the ellipsis and the whole line measured. The loop
    // stops before the one that would reach `width` or overflow the buffer.
    while (tail > head) {
        const size_t from = CodePointStart(text, tail - 1);
        const size_t n = text.size() - from;
        if (length + n > capacity)
            break;
        std::memcpy(buffer + length, text.data() + from, n);
        if (TextWidth(ctx, std::string_view(buffer, length + n)) >= width)
            break;
        tail = from;
    }
    const size_t n = text.size() - tail;
    // Rewrites the accepted tail, since the last loop pass may have left a rejected, longer
    // candidate in the buffer.
    std::memcpy(buffer + length, text.data() + tail, n);
    return {buffer, length + n};
}

void CCFont::DrawText(CCDrawContext& ctx, std::string_view text, const CCRect& rect, int alignment)
{
    if (text.empty() || ctx.alpha == 0 || ctx.clip.IsEmpty())
        return;
    char buffer[kShortenBuffer];
    // Only the shortened alignment cuts text, and only when it is wider than the rectangle. It is
    // then drawn centred.
    if (alignment == kTextCentreShortened && TextWidth(ctx, text) > rect.Width())
        text = Shorten(ctx, text, rect.Width(), buffer, sizeof buffer);
    const int align = alignment == kTextCentreShortened ? kTextCentre : alignment;
    // Centred text gets no side padding; left and right alignment keep the padding off the edge
    // they align to.
    const int pad = align == kTextCentre ? 0 : SidePadding(m_style);

    const auto glyphs = Glyphs(ctx, text);
    PixelBuffer* target = ctx.Target();
    if (glyphs && target && glyphs->Covers(text)) {
        const int s = ctx.Scale();
        const int width = glyphs->Advance(text);
        int x = rect.left * s + pad * s;
        if (align == kTextRight)
            x = rect.right * s - pad * s - width;
        else if (align == kTextCentre)
            x = (rect.left * s + rect.right * s - width) / 2;
        const int lineHeight = glyphs->ascent + glyphs->descent;
        // Centres the line box vertically. For top 10, height 20, scale 2, ascent 22 and descent 6
        // the baseline is 20 + (40 - 28) / 2 + 22 = 48 device pixels.
        const int baseline = rect.top * s + (rect.Height() * s - lineHeight) / 2 + glyphs->ascent;
        // The clip is scaled to device pixels like the pen position; text is cut only there, not
        // at `rect`.
        const CCRect clip{ctx.clip.left * s, ctx.clip.top * s, ctx.clip.right * s, ctx.clip.bottom * s};
        glyphs->Draw(*target, text, x, baseline, clip, colour, ctx.alpha);
        return;
    }
    const CCRectF layout{float(rect.left + pad), float(rect.top), float(rect.Width() - 2 * pad), float(rect.Height())};
    // The fallback path draws with the colour at full alpha. The context's opacity and the
    // padding-inset layout box go to the painter.
    ctx.DrawText(m_style, text, layout, {colour.red, colour.green, colour.blue, 255}, align);
}

// ---- bitmap font ---------------------------------------------------------

CCBitmapFont::CCBitmapFont(CCImageStrip* strip) : m_strip(strip) {}

CCBitmapFont::~CCBitmapFont()
{
    // Releases the strip reference only when there is both a strip and a bitmap cache.
    if (m_strip)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(m_strip);
}

int CCBitmapFont::TextWidth(CCDrawContext&, std::string_view text)
{
    return TextWidthOnScreen(text);
}

int CCBitmapFont::TextWidthOnScreen(std::string_view text)
{
    // Every code point counts one frame wide, including those below 32 that are not drawn.
    return m_strip ? static_cast<int>(CodePointCount(text)) * m_strip->frameWidth : 0;
}

int CCBitmapFont::SizeInPoints() const
{
    return m_strip ? m_strip->height * 100 / 72 : 0;
}

void CCBitmapFont::DrawText(CCDrawContext& ctx, std::string_view text, const CCRect& rect, int alignment)
{
    if (!m_strip || m_strip->frameWidth == 0 || text.empty())
        return;
    const int fw = m_strip->frameWidth;
    // Alignment 3 is only centred here; bitmap text is never shortened.
    const int top = rect.top + (rect.Height() - m_strip->height + 2) / 2;
    const int width = TextWidthOnScreen(text);
    int x = rect.left;
    if (alignment == kTextRight)
        x = rect.right - width;
    else if (alignment == kTextCentre || alignment == kTextCentreShortened)
        x = rect.left + (rect.Width() - width) / 2;
    // Frames are drawn from code 32 up. Lower code points leave a blank frame, and drawing stops
    // once the next frame would run into the right edge.
    for (size_t pos = 0; pos < text.size() && x + fw < rect.right - 2;) {
        const uint32_t cp = NextCodePoint(text, pos);
        if (cp >= 32)
            ctx.DrawFrame(m_strip, {x, top}, static_cast<int>(cp - 32));
        x += fw;
    }
}

// ---- cache ---------------------------------------------------------------

CCFont* LookupFont(const CCFontSpec& description, const char* face)
{
    FontCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    // The search compares descriptions only, so the face given with the first request for a
    // description is the one every later caller gets.
    for (const auto& font : cache.fonts)
        if (font->Description() == description)
            return font.get();
    cache.fonts.push_back(std::make_unique<CCFont>(description, face));
    return cache.fonts.back().get();
}

CCFont* DefaultFont()
{
    return LookupFont(CCFontSpec{});
}

void ClearFontCache()
{
    FontCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    // Deletes the fonts, so every pointer LookupFont or DefaultFont returned is no longer valid.
    cache.fonts.clear();
}

size_t FontCacheSize()
{
    FontCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    return cache.fonts.size();
}

} // namespace toolkit
