/*
 * Two text controls that only display text. CCStaticTextCtrl holds one string: SetText replaces it
 * and always redraws, while ShowValueText lets the caller choose. It draws its background, then
 * the text in the control's font and alignment. CCMultiLineTextCtrl holds a list of lines and
 * draws each one in its own band of lineHeight pixels, counted down from the top of its rect.
 */
#include "toolkit/CCStaticText.h"

#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCToolkit.h"

namespace toolkit {

CCStaticTextCtrl::CCStaticTextCtrl(int32_t id, const CCRect& r, CCFont* f, uint32_t backgroundId, CCPageObject* l,
                                   uint16_t mask)
    : CControl(id, r, 0, 0, 0, l, mask)
{
    // A null font leaves the font member as CControl set it.
    if (f)
        font = f;
    LoadBackground(backgroundId);
}

void CCStaticTextCtrl::SetText(const char* text)
{
    // Null becomes an empty view, so the label is emptied.
    SetText(std::string_view(text ? text : ""));
}

void CCStaticTextCtrl::SetText(std::string_view text)
{
    // Assigning keeps the buffer: a text no longer than before costs no
    // allocation.
    m_text.assign(text);
    Invalidate(true);
}

void CCStaticTextCtrl::ShowValueText(std::string_view text, bool redraw)
{
    m_text.assign(text);
    if (redraw)
        Invalidate(true);
}

void CCStaticTextCtrl::GetText(char* buffer, size_t capacity)
{
    CopyText(m_text, buffer, capacity);
}

void CCStaticTextCtrl::OnDraw(CCDrawContext& ctx)
{
    if (background)
        ctx.DrawBitmap(background, {rect.left, rect.top});
    if (CCFont* f = GetFont())
        f->DrawText(ctx, m_text, rect, alignment);
}

CCMultiLineTextCtrl::CCMultiLineTextCtrl(int32_t id, const CCRect& r, CCPageObject* l, uint16_t mask)
    : CControl(id, r, 0, 0, 0, l, mask)
{}

void CCMultiLineTextCtrl::SetLines(const char* const* texts, int count)
{
    m_lines.clear();
    // A null array or a count of zero or less leaves no lines, and a null entry becomes an empty
    // line.
    for (int i = 0; texts && i < count; ++i)
        m_lines.emplace_back(texts[i] ? texts[i] : "");
    Invalidate(true);
}

void CCMultiLineTextCtrl::SetLines(const std::vector<std::string>& lines)
{
    m_lines = lines;
    Invalidate(true);
}

void CCMultiLineTextCtrl::OnDraw(CCDrawContext& ctx)
{
    CCFont* f = GetFont();
    if (!f)
        return;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const int top = rect.top + static_cast<int>(i) * lineHeight;
        // Later lines lie lower still, so the loop stops. Bands are not cut at rect.bottom; only
        // the clip ends the loop.
        if (top >= ctx.clip.bottom)
            break;
        f->DrawText(ctx, m_lines[i], {rect.left, top, rect.right, top + lineHeight}, alignment);
    }
}

} // namespace toolkit
