// Fonts and the text controls: the font cache, shortening with "...",
// alignment from cached glyphs, the text field and its in-place editor
// (commit, trim, spaces only, Escape, focus loss, masking), static and
// multi-line text.
#include "toolkit/CCEditCtrl.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCGlyphSet.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCTextCtrl.h"
#include "toolkit/tests/ControlProbes.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace toolkit {
namespace {

using testing::MessageLog;
using testing::ToolkitFixture;

// Colour given to the fonts made here; its red of 32 is checked on drawn text further down.
constexpr CCColour kGrey{32, 32, 32, 255};

TEST(FontCache, EqualDescriptionsShareOneFontWhateverTheFace)
{
    ToolkitFixture f;
    const CCFontSpec grey{1, 0, 10, 0, kGrey};
    // Lookups with an empty or null face resolve to the same cached font as the named one, while a
    // different colour makes a different font.
    CCFont* arial = LookupFont(grey, "Arial");
    EXPECT_EQ(LookupFont(grey, ""), arial);
    EXPECT_EQ(LookupFont(grey, nullptr), arial);
    CCFontSpec orange = grey;
    orange.colour = {255, 128, 0, 255};
    EXPECT_NE(LookupFont(orange, "Arial"), arial);
    // Point sizes become pixels as points x 96 / 72 cut down: 10 gives 13.33, kept as 13, and 11
    // in the cases below gives 14.67, kept as 14.
    EXPECT_EQ(arial->Style().pixelHeight, 13) << "10 points at 96 dots per inch";
    EXPECT_EQ(arial->colour, kGrey);

    struct Case {
        CCFontSpec description;
        const char* face;
        const char* expectedFace;
        int pixels;
        bool bold;
    } cases[] = {
        {{1, 0, 12, 0, kGrey}, nullptr, "Arial", 16, false},
        {{0, 1, 11, 0, kGrey}, nullptr, "Times New Roman", 14, true},
        {{5, 0, 13, 1, kGrey}, "", "Arial", 17, false},
        {{1, 0, 9, 0, kGrey}, "Liberation Serif", "Liberation Serif", 12, false},
    };
    // Each case checks the chosen face, the pixel height from the rule above, boldness, and that
    // italic follows the description's own flag.
    for (const Case& c : cases) {
        CCFont* font = LookupFont(c.description, c.face);
        EXPECT_EQ(font->Style().face, c.expectedFace);
        EXPECT_EQ(font->Style().pixelHeight, c.pixels);
        EXPECT_EQ(font->Style().bold, c.bold);
        EXPECT_EQ(font->Style().italic, c.description.italic != 0);
    }
    CCFont* plain = DefaultFont();
    EXPECT_EQ(plain->colour, kDefaultTextColour);
    EXPECT_EQ(plain->Description().size, 10);
}

TEST(FontCache, StoppingTheToolkitEmptiesIt)
{
    {
        ToolkitFixture f;
        // Inside the block the toolkit is running; leaving it destroys the fixture, whose
        // ToolkitStop must empty the cache.
        LookupFont({1, 0, 10, 0, kGrey});
        EXPECT_GT(FontCacheSize(), 0u);
    }
    EXPECT_EQ(FontCacheSize(), 0u);
}

// ---- drawing text ------------------------------------------------------------

struct TextFixture : ::testing::Test {
    ToolkitFixture f{640, 440};
    MessageLog* page = nullptr;
    void SetUp() override
    {
        // Tests later read the messages it records through its seen list.
        page = new MessageLog({0, 0, 640, 440});
        f.manager->AddChild(page);
    }
    std::vector<std::string> Drawn()
    {
        // Clearing first keeps only the texts of this one full redraw.
        f.painter.calls.clear();
        f.manager->RedrawAll();
        return f.painter.Texts();
    }
};

// The recording painter measures n characters of the 13-pixel default font
// as n x 13 / 2 pixels.
int Measured(const std::string& s)
{
    // Integer division: seven characters measure 7 x 13 / 2 = 45.
    return static_cast<int>(s.size()) * 13 / 2;
}

TEST_F(TextFixture, CentredShortenedTextKeepsBothEndsAndFitsTheField)
{
    struct Case {
        const char* text;
        int width;
        int alignment;
        const char* expected;
    } cases[] = {
        {"ABCDEFGHIJKLMNOP", 48, kTextCentreShortened, "ABC...P"},
        {"ABCDEFGHIJKLMNOP", 104, kTextCentreShortened, "ABCDEFGHIJKLMNOP"}, // fits exactly
        {"ABCDEFGHIJKLMNOP", 103, kTextCentreShortened, "ABCDEFG...LMNOP"},
        {"ABCDEFGHIJKLMNOP", 90, kTextCentreShortened, "ABCDEF...MNOP"},
        {"ABCDEFGHIJKLMNOP", 48, kTextLeft, "ABCDEFGHIJKLMNOP"}, // not shortened: cut by the clip
        {"AB", 10, kTextCentreShortened, "..."},                 // the ellipsis alone is the least
        {"", 48, kTextCentreShortened, nullptr},
    };
    // Sixteen characters measure 16 x 13 / 2 = 104, so width 104 fits them whole; at 103 the kept
    // ABCDEFG...LMNOP measures 15 x 13 / 2 = 97, with two more characters kept in front than at
    // the back.
    for (const Case& c : cases) {
        // Each label is 16 tall and exactly the case's width, starting at x 10.
        auto* label = new CCStaticTextCtrl(129, {10, 10, 10 + c.width, 26});
        label->alignment = c.alignment;
        page->AddChild(label);
        label->SetText(c.text);
        const std::vector<std::string> drawn = Drawn();
        if (!c.expected) {
            EXPECT_TRUE(drawn.empty());
        } else {
            ASSERT_EQ(drawn.size(), 1u) << c.text;
            EXPECT_EQ(drawn[0], c.expected) << c.text << " in " << c.width;
            // Only a real shortening is measured: the whole text may equal the width, and the
            // ellipsis alone may be wider, as AB in 10 shows at 19.
            if (c.alignment == kTextCentreShortened && drawn[0] != c.text && drawn[0] != "...") {
                EXPECT_LT(Measured(drawn[0]), c.width) << "narrower than the field";
            }
        }
        // Deleting the label before the next case leaves one text per redraw, as the size check
        // expects.
        delete label;
    }
}

TEST_F(TextFixture, AVeryLongTextIsShortenedWithoutOverrunningAnything)
{
    auto* label = new CCStaticTextCtrl(129, {0, 0, 120, 16});
    label->alignment = kTextCentreShortened;
    page->AddChild(label);
    // 5003 characters; the result must end in END and measure under 120, which allows at most 18
    // characters, since 18 x 13 / 2 = 117.
    label->SetText(std::string(5000, 'x') + "END");
    const std::vector<std::string> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(drawn[0].find("..."), std::string::npos);
    EXPECT_LT(Measured(drawn[0]), 120);
    EXPECT_EQ(drawn[0].substr(drawn[0].size() - 3), "END");
}

TEST_F(TextFixture, MultiLineTextDrawsOneBandPerLine)
{
    auto* lines = new CCMultiLineTextCtrl(14, {50, 80, 340, 190});
    page->AddChild(lines);
    // Each line takes a band 16 tall from the top at 80; the empty third line draws nothing but
    // keeps its band, so fourth starts at 80 + 3 x 16 = 128.
    lines->SetLines({"first", "second", "", "fourth"});
    f.painter.calls.clear();
    f.manager->RedrawAll();
    std::vector<float> tops;
    for (const auto& c : f.painter.calls)
        if (c.what == "text")
            tops.push_back(c.layout.top);
    EXPECT_EQ(f.painter.Texts(), (std::vector<std::string>{"first", "second", "fourth"}));
    EXPECT_EQ(tops, (std::vector<float>{80, 96, 128}));
    for (const auto& c : f.painter.calls) {
        if (c.what == "text") {
            EXPECT_FLOAT_EQ(c.layout.height, 16);
        }
    }
    CCMouseMsg query(kMsgPressQuery, 60, 90);
    EXPECT_FALSE(f.manager->Dispatch(query)) << "text takes no press";
}

TEST_F(TextFixture, StaticTextTakesNoInputAndEmptiesOnNull)
{
    auto* label = new CCStaticTextCtrl(129, {0, 0, 100, 16}, LookupFont({1, 0, 10, 0, kGrey}, "Arial"));
    page->AddChild(label);
    label->SetText("Device not connected");
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"Device not connected"}));
    EXPECT_EQ(f.painter.calls.back().colour.red, 32);
    CCMouseMsg query(kMsgPressQuery, 10, 8);
    EXPECT_FALSE(f.manager->Dispatch(query));
    label->SetText(nullptr);
    EXPECT_TRUE(Drawn().empty());
    char buffer[8];
    label->SetText("longer than eight");
    // An 8-byte buffer holds 7 characters and the terminator, leaving longer and its trailing
    // space.
    label->GetText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "longer ");
}

// ---- glyphs ----------------------------------------------------------------

TEST(Utf8, CodePointsAreDecodedAndBadBytesReplaced)
{
    struct Case {
        std::string text;
        std::vector<uint32_t> points;
    } cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC!", {0x20AC, '!'}},
        {"\xF0\x9F\x8E\xB8", {0x1F3B8}},
        {"\xC3", {0xFFFD}},       // cut short
        {"\x80z", {0xFFFD, 'z'}}, // stray continuation byte
        {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}},
    };
    // In the last case the leading byte is followed by one that cannot continue it, so only the
    // leading byte is replaced and the ( after it is read as itself; the lone trailing byte
    // becomes a second replacement.
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        // NextCodePoint advances pos past what it read, a bad byte included, so the loop moves on.
        for (size_t pos = 0; pos < c.text.size();)
            got.push_back(NextCodePoint(c.text, pos));
        EXPECT_EQ(got, c.points);
        EXPECT_EQ(CodePointCount(c.text), c.points.size());
    }
    // A two-character prefix of a, é, z is 3 bytes, since é takes two; asking for more characters
    // than exist gives the whole length.
    EXPECT_EQ(CodePointPrefix("a\xC3\xA9z", 2), 3u);
    EXPECT_EQ(CodePointPrefix("ab", 5), 2u);
    // "a" then a three-byte character then "z": a cut inside the character
    // moves back to its first byte.
    const std::string_view text = "a\xE2\x82\xACz";
    // Positions 2 and 3 fall inside the three-byte character and move back to 1; a position past
    // the end, 9, comes back as the length 5.
    for (auto [pos, start] :
         std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {9, 5}})
        EXPECT_EQ(CodePointStart(text, pos), start) << pos;
}

// Every character a solid block 4 wide and 10 tall (8 above the baseline),
// advancing 5; twice that at scale 2.
struct BlockGlyphPainter : testing::RecordingPainter {
    bool RenderGlyphs(const CCTextStyle&, int scale, CCGlyphSet& out) override
    {
        // The whole set is filled in one call, every glyph pointing at offset 0 of a single shared
        // block of full coverage.
        out.ascent = 8 * scale;
        out.descent = 2 * scale;
        out.coverage.assign(static_cast<size_t>(4 * scale * 10 * scale), 255);
        for (CCGlyph& g : out.glyphs)
            g = {0,
                 static_cast<int16_t>(-8 * scale),
                 static_cast<int16_t>(4 * scale),
                 static_cast<int16_t>(10 * scale),
                 static_cast<int16_t>(5 * scale),
                 0};
        // Counted so the test can check the set is rendered once per scale.
        ++renders;
        return true;
    }
    int renders = 0;
};

// Renders piece by piece: each character a block as above, recording which
// characters it was asked to render.
struct PiecewiseGlyphPainter : testing::RecordingPainter {
    bool RenderMissingGlyphs(const CCTextStyle&, int, CCGlyphSet& set, std::string_view utf8) override
    {
        set.ascent = 8;
        set.descent = 2;
        for (size_t pos = 0; pos < utf8.size();) {
            const uint32_t cp = NextCodePoint(utf8, pos);
            // Characters outside the set's range, and ones already rendered, are skipped, so each
            // is rendered once.
            if (!set.Has(cp) || !set.missing[cp - CCGlyphSet::kFirst])
                continue;
            set.missing.reset(cp - CCGlyphSet::kFirst);
            CCGlyph& g = set.glyphs[cp - CCGlyphSet::kFirst];
            // The glyph's offset is the coverage size before the append, placing it at the start
            // of its own 4 x 10 = 40 bytes.
            g = {0, -8, 4, 10, 5, static_cast<uint32_t>(set.coverage.size())};
            set.coverage.insert(set.coverage.end(), 40, 255);
            rendered.push_back(static_cast<char>(cp));
        }
        return true;
    }
    std::string rendered;
};

// A font renders only the characters its texts show, each once.
TEST(GlyphText, CharactersRenderedAsTextsNeedThem)
{
    // The fixture starts the toolkit; drawing goes through a separate context using the piecewise
    // painter.
    ToolkitFixture f(100, 40, 1);
    PiecewiseGlyphPainter painter;
    CCDrawContext ctx(100, 40, 1, &painter);
    CCFont* font = LookupFont({1, 0, 10, 0, {255, 255, 255, 255}});
    ctx.Target()->Fill(0xFF000000u);
    font->DrawText(ctx, "abba", {10, 10, 90, 30}, kTextLeft);
    EXPECT_EQ(painter.rendered, "ab");
    // The rectangle starts at 10 and text is padded 2 from the left, so the first glyph covers x
    // 12 to 15.
    EXPECT_EQ(ctx.Target()->At(12, 15), 0xFFFFFFFFu) << "drawn from the glyphs";
    // Three characters advancing 5 each give 15, and measuring renders the c that was still
    // missing.
    EXPECT_EQ(font->TextWidth(ctx, "abc"), 15);
    EXPECT_EQ(painter.rendered, "abc");
    font->DrawText(ctx, "cab", {10, 10, 90, 30}, kTextLeft);
    EXPECT_EQ(painter.rendered, "abc") << "nothing rendered twice";
    EXPECT_TRUE(painter.Texts().empty()) << "no platform text call";
}

TEST(GlyphText, AlignedAndCentredFromCachedGlyphsAtBothScales)
{
    // Each scale gets its own fixture, painter and font lookup, so the render count starts again.
    for (int scale : {1, 2}) {
        ToolkitFixture f(100, 40, scale);
        BlockGlyphPainter painter;
        CCDrawContext ctx(100, 40, scale, &painter);
        ctx.Target()->Fill(0xFF000000u);
        CCFont* font = LookupFont({1, 0, 10, 0, {255, 255, 255, 255}});
        // "AB" is 10 wide; the rectangle 10..60 by 10..30; side padding 2.
        struct Case {
            int alignment;
            int firstX;
        } cases[] = {{kTextLeft, 12}, {kTextRight, 48}, {kTextCentre, 30}};
        // Left starts at 10 + 2 = 12, right at 60 - 2 - 10 = 48, centre at 10 + (50 - 10) / 2 =
        // 30.
        for (const Case& c : cases) {
            ctx.Target()->Fill(0xFF000000u);
            font->DrawText(ctx, "AB", {10, 10, 60, 30}, c.alignment);
            // Expected positions are logical; lit multiplies them by the scale before reading the
            // buffer.
            const auto lit = [&](int x, int y) { return ctx.Target()->At(x * scale, y * scale) == 0xFFFFFFFFu; };
            EXPECT_TRUE(lit(c.firstX, 15)) << "scale " << scale << " align " << c.alignment;
            // The second glyph starts 5 later, so firstX + 8 is inside it while firstX + 4 is the
            // gap after the first glyph's 4 columns.
            EXPECT_TRUE(lit(c.firstX + 8, 24));
            EXPECT_FALSE(lit(c.firstX - 1, 15));
            EXPECT_FALSE(lit(c.firstX, 14)) << "line centred: top at 15";
            EXPECT_FALSE(lit(c.firstX, 25)) << "bottom at 24";
            EXPECT_FALSE(lit(c.firstX + 4, 20)) << "gap between the glyphs";
        }
        EXPECT_EQ(font->TextWidth(ctx, "AB"), 10);
        EXPECT_EQ(painter.renders, 1) << "rendered once per scale";
        EXPECT_TRUE(painter.Texts().empty()) << "no platform text call";

        // Only inside the clip, at the context's opacity.
        ctx.Target()->Fill(0xFF000000u);
        ctx.ClipTo({0, 0, 14, 40});
        ctx.alpha = 128;
        font->DrawText(ctx, "AB", {10, 10, 60, 30}, kTextLeft);
        // White drawn at alpha 128 over black leaves the lowest byte near 128.
        const uint32_t half = ctx.Target()->At(12 * scale, 15 * scale);
        EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 1);
        // The clip ends at 14, so the glyph's columns from 14 on are not drawn.
        EXPECT_EQ(ctx.Target()->At(14 * scale, 15 * scale), 0xFF000000u);
        // A character outside the cached range goes to the platform painter.
        ctx.alpha = 255;
        // This character lies outside the cached range, so it reaches the painter's DrawText, the
        // only text call recorded.
        font->DrawText(ctx, "\xE2\x82\xAC", {10, 10, 60, 30}, kTextLeft);
        EXPECT_EQ(painter.Texts(), (std::vector<std::string>{"\xE2\x82\xAC"}));
    }
}

// ---- text field and editor ----------------------------------------------------

struct FieldFixture : TextFixture {
    CCTextCtrl* field = nullptr;
    void SetUp() override
    {
        TextFixture::SetUp();
        // The field is 200 by 16 at 185, 77; clicks at 200, 85 land inside it.
        field = new CCTextCtrl(124, {185, 77, 385, 93}, 0);
        page->AddChild(field);
        field->SetMaxLength(60);
        field->SetText("your email address", false);
    }
    CCEditBoxClient* Open()
    {
        EXPECT_TRUE(testing::Click(*f.manager, 200, 85));
        // The recording window's client is non-null only while an edit box is open.
        return f.window.editClient;
    }
    int Count(uint16_t type) const
    {
        int n = 0;
        for (const auto& e : page->seen)
            n += e.type == type;
        return n;
    }
};

TEST_F(FieldFixture, AClickOpensTheEditBoxOverTheField)
{
    ASSERT_NE(Open(), nullptr);
    // The box takes the field's rectangle, text and maximum length.
    EXPECT_EQ(f.window.editPlacement.rect, (CCRect{185, 77, 385, 93}));
    EXPECT_EQ(f.window.editPlacement.text, "your email address");
    EXPECT_EQ(f.window.editPlacement.maxLength, 60);
    EXPECT_FALSE(f.window.editPlacement.password);
    EXPECT_EQ(f.window.editPlacement.style.face, "Arial");
    EXPECT_EQ(f.window.editPlacement.style.pixelHeight, 10);
    EXPECT_TRUE(field->IsEditing());
    EXPECT_EQ(field->GetCursor(200, 85), 300);
}

TEST_F(FieldFixture, EndingTheEditCommitsTrimmedTextOrNothing)
{
    struct Case {
        CCEditBoxEnd how;
        const char* typed;
        const char* shown; // the field's text afterwards
        bool entered;      // a 514 of the field's own value followed the commit
        bool ended;        // 526 EditEnded
    } cases[] = {
        {CCEditBoxEnd::Enter, "  abc  ", "abc", true, false},
        {CCEditBoxEnd::Enter, "a\tb\n", "a b", true, false},
        {CCEditBoxEnd::Enter, "     ", "your email address", false, true},
        {CCEditBoxEnd::Enter, "", "your email address", false, true},
        {CCEditBoxEnd::Escape, "typed", "your email address", false, true},
        {CCEditBoxEnd::FocusLost, " me@host ", "me@host", true, false},
    };
    for (const Case& c : cases) {
        // Each case starts from the same text and an empty message log.
        field->SetText("your email address", false);
        page->seen.clear();
        CCEditBoxClient* client = Open();
        ASSERT_NE(client, nullptr);
        const int closes = f.window.editCloses;
        // Enter and focus loss commit the trimmed text, tabs and newlines turned to spaces; text
        // that is empty or only spaces, and any Escape, leave the field as it was.
        client->OnEditBoxEnd(c.how, c.typed);
        EXPECT_EQ(field->Text(), c.shown) << c.typed;
        EXPECT_EQ(Count(kMsgValueChanged), c.entered ? 1 : 0) << c.typed;
        EXPECT_EQ(Count(kMsgEditEnded), c.ended ? 1 : 0) << c.typed;
        EXPECT_EQ(f.window.editCloses, closes + 1) << "the box is closed once";
        EXPECT_FALSE(field->IsEditing());
    }
}

TEST_F(FieldFixture, OpeningAnotherFieldCommitsTheFirst)
{
    auto* password = new CCTextCtrl(125, {185, 109, 385, 125}, 0);
    page->AddChild(password);
    password->SetPassword(true);
    ASSERT_NE(Open(), nullptr);
    // This is the text the window hands back for the open box; opening the second field commits
    // it, trimmed, to the first.
    f.window.editText = " first@host";
    ASSERT_TRUE(testing::Click(*f.manager, 200, 115));
    EXPECT_EQ(field->Text(), "first@host");
    EXPECT_TRUE(password->IsEditing());
    EXPECT_TRUE(f.window.editPlacement.password) << "the box masks the password";
    f.window.editClient->OnEditBoxEnd(CCEditBoxEnd::Enter, "abc");
    EXPECT_EQ(password->Text(), "abc");
    const std::vector<std::string> drawn = Drawn();
    // Three characters are drawn as three asterisks, while GetText below returns the real text.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "***"), drawn.end());
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), "abc"), drawn.end()) << "the password itself is never drawn";
    char buffer[61];
    password->GetText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(FieldFixture, DeletingTheFieldWhileEditingClosesTheBoxQuietly)
{
    ASSERT_NE(Open(), nullptr);
    const int closes = f.window.editCloses;
    page->seen.clear();
    // Deleting a field that is editing must close the box and clear the client, posting nothing to
    // the page.
    delete field;
    EXPECT_EQ(f.window.editCloses, closes + 1);
    EXPECT_EQ(f.window.editClient, nullptr);
    EXPECT_TRUE(page->seen.empty());
}

TEST_F(FieldFixture, OnlyAnEnabledEditableFieldInsideItsParentIsEdited)
{
    field->SetEditable(false);
    CCMouseMsg query(kMsgPressQuery, 200, 85);
    // A read-only field refuses the press query, so no edit can start.
    EXPECT_FALSE(f.manager->Dispatch(query)) << "a read-only field takes no press";
    field->SetEditable(true);
    field->SetEnabled(false, 48);
    EXPECT_FALSE(testing::Click(*f.manager, 200, 85));
    field->SetEnabled(true, 255);
    // This field ends at 660 by 446, beyond the 640 by 440 page, so the click is taken but no box
    // opens.
    auto* sticking = new CCTextCtrl(126, {600, 430, 660, 446}, 0);
    page->AddChild(sticking);
    EXPECT_TRUE(testing::Click(*f.manager, 610, 435));
    EXPECT_EQ(f.window.editClient, nullptr) << "a field reaching out of its parent is not edited";
}

TEST_F(FieldFixture, TextIsCutAtItsMaximumLength)
{
    struct Case {
        int maxLength;
        std::string text;
        std::string kept;
    } cases[] = {
        {60, std::string(80, 'a'), std::string(60, 'a')},
        {5, "abcdefgh", "abcde"},
        {3, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"}, // characters, not bytes
        {255, std::string(400, 'b'), std::string(255, 'b')},
        {255, std::string(300, '\xE2'), ""}, // not text at all: nothing past the buffer either
    };
    // Lengths count characters: three two-byte characters keep 6 bytes. The last case holds no
    // valid text, so only a bound is checked: 255 characters of at most 4 bytes each.
    for (const Case& c : cases) {
        field->SetMaxLength(c.maxLength);
        field->SetText(c.text, false);
        if (c.kept.empty())
            EXPECT_LE(field->Text().size(), 255u * 4);
        else
            EXPECT_EQ(field->Text(), c.kept);
    }
}

TEST(EditCommitText, ControlCharactersSpacesAndLength)
{
    struct Case {
        std::string typed;
        std::string committed;
    } cases[] = {
        {"abc", "abc"},
        {"  abc  ", "abc"},
        {"\x01x\x7F", "x"},
        {"   ", ""},
        {"", ""},
        {std::string(200, 'z'), std::string(127, 'z')},
        {std::string(120, ' ') + "tail-cut-at-128", "tail-cut"},
    };
    // Control bytes such as 0x01 and 0x7F are dropped; the length cut comes before trimming, so
    // 120 leading spaces use up most of the allowance and only the start of the tail survives.
    for (const Case& c : cases)
        EXPECT_EQ(CCEditCtrl::CleanCommitText(c.typed), c.committed) << c.typed;
}

TEST_F(TextFixture, ALinkedFieldEditsAnotherControlsValue)
{
    auto* value = new CControl(40, {0, 0, 10, 10}, 0, 100, 0);
    auto* field = new CCTextCtrl(41, {20, 0, 80, 16}, 0);
    page->AddChild(value);
    page->AddChild(field);
    // Attaching sets the field's linkedControl, so what is typed into the field goes to the value
    // control.
    value->AttachValueText(field);
    EXPECT_EQ(field->linkedControl, value);
    ASSERT_TRUE(testing::Click(*f.manager, 30, 8));
    EXPECT_EQ(f.window.editClient != nullptr, true);
    // Typed 0.42 arrives as 42 in the control made with 0 and 100; the field keeps the typed text
    // because no parameter text replaces it.
    f.window.editClient->OnEditBoxEnd(CCEditBoxEnd::Enter, "0.42");
    EXPECT_EQ(value->value, 42) << "taken as the linked control's value";
    EXPECT_EQ(field->Text(), "0.42") << "no parameter text: the typed text stays";
}

} // namespace
} // namespace toolkit
