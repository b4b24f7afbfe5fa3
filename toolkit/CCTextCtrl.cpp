/*
 * A one-line text field that keeps its text in a fixed byte buffer plus a length. SetText cuts
 * incoming text to maxLength code points and to the buffer. A click calls BeginEdit, which opens a
 * CCEditCtrl over the field. The committed text comes back to OnMessage as kMsgTextEntered. There
 * it is applied to the linked control's value or to this control's own value, and the shown text
 * is then replaced by that value's text. OnDraw draws the background, with an optional right cap
 * and hover tint, and then the text or one star per character.
 */
#include "toolkit/CCTextCtrl.h"

#include "toolkit/CCBitmap.h"
#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCEditCtrl.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCGlyphSet.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace toolkit {

CCTextCtrl::CCTextCtrl(int32_t id, const CCRect& r, uint32_t backgroundId, CCPageObject* l, uint16_t mask)
    : CControl(id, r, 0, 0, 0, l, mask)
{
    LoadBackground(backgroundId);
}

CCTextCtrl::~CCTextCtrl()
{
    // Tells CCEditCtrl that this field, which may own the open editor, is being destroyed.
    CCEditCtrl::OwnerGone(this);
}

void CCTextCtrl::SetText(std::string_view text, bool redraw)
{
    // At most maxLength characters, and never past the buffer.
    text = text.substr(0, CodePointPrefix(text, maxLength));
    CopyText(text, m_text, sizeof m_text);
    // strlen measures what CopyText actually wrote, which may be shorter than the text if it was
    // cut or holds a NUL.
    m_length = std::strlen(m_text);
    if (redraw)
        Invalidate(true);
}

void CCTextCtrl::SetPassword(bool on)
{
    password = on ? 1 : 0;
    Invalidate(true);
}

void CCTextCtrl::SetMaxLength(int n)
{
    // Example: 1000 becomes 255 and -3 becomes 0.
    maxLength = static_cast<uint16_t>(std::clamp(n, 0, kMaxChars));
    // The current text is cut to the new limit without a redraw.
    SetText(Text(), false);
}

void CCTextCtrl::GetText(char* buffer, size_t capacity)
{
    CopyText(Text(), buffer, capacity);
}

bool CCTextCtrl::HitTest(int32_t x, int32_t y)
{
    // When the field is not editable, it never claims a point.
    return editable && CControl::HitTest(x, y);
}

int CCTextCtrl::GetCursor(int32_t x, int32_t y)
{
    return rect.Contains(x, y) ? kCursorProgram : kCursorArrow;
}

bool CCTextCtrl::IsEditing() const
{
    // const_cast is needed because GetManager is not const.
    const CCEditCtrl* editor = CCEditCtrl::Current(const_cast<CCTextCtrl*>(this)->GetManager());
    return editor && editor->Owner() == this;
}

bool CCTextCtrl::BeginEdit()
{
    if (!editable || !enabled || !IsShownAndVisible())
        return false;
    // Only a field that lies wholly inside its parent is edited in place.
    if (parent && parent->rect.Intersected(rect) != rect)
        return false;
    // The editor reports under the linked control's id when there is one. OnMessage compares
    // param1 against that id.
    const uint32_t reportId = linkedControl ? static_cast<uint32_t>(linkedControl->controlId) : id;
    return CCEditCtrl::Open(*this, reportId) != nullptr;
}

bool CCTextCtrl::OnMouse(CCMouseMsg& msg)
{
    if (msg.type != kMsgLeftDown || !rect.Contains(msg.x, msg.y) || !editable)
        return false;
    BeginEdit();
    return true;
}

bool CCTextCtrl::OnMessage(CCMsg& msg)
{
    switch (msg.type) {
    case kMsgParamValue: {
        std::string shown;
        if (ParameterText(shown))
            SetText(shown, false);
        Invalidate(true);
        return true;
    }
    case kMsgTextEntered: {
        const char* typed = msg.data ? static_cast<const char*>(msg.data) : "";
        SetText(typed, false);
        if (linkedControl) {
            // The typed text is applied to the linked control only if this edit was opened for it.
            if (msg.param1 == linkedControl->controlId)
                linkedControl->SetFromText(typed, true);
            // With textIsValue set, the typed text stays on show instead of the linked control's
            // own text.
            if (textIsValue) {
                Invalidate(true);
                return true;
            }
            std::string shown;
            if (linkedControl->ParameterText(shown))
                SetText(shown, false);
        } else if (msg.param1 == controlId) {
            // Without a link, the typed text sets this control's value, and the field then shows
            // that value's text.
            SetFromText(typed, false);
            std::string shown;
            if (ParameterText(shown))
                SetText(shown, false);
        }
        Invalidate(true);
        return true;
    }
    case kMsgEditEnded:
        // The end of the edit is passed on through Report.
        Report(msg);
        return true;
    default:
        return false;
    }
}

void CCTextCtrl::OnDraw(CCDrawContext& ctx)
{
    if (background) {
        const CCColour saved = ctx.tint;
        if (hovered && !tint.IsNoTint())
            ctx.tint = tint;
        const int w = rect.Width();
        // Example: with a background 200 wide, a field 120 wide and a cap of 3, columns 0 to 116
        // go at the left and columns 197 to 199 go at rect.right - 3.
        if (background->width > w && rightCap < w) {
            // The left part over the field less the cap, then the cap at the
            // field's right edge.
            ctx.DrawBitmap(background, {rect.left, rect.top}, {0, 0}, {w - rightCap, background->height});
            if (rightCap > 0)
                ctx.DrawBitmap(background, {rect.right - rightCap, rect.top}, {background->width - rightCap, 0},
                               {rightCap, background->height});
        } else {
            ctx.DrawBitmap(background, {rect.left, rect.top});
        }
        ctx.tint = saved;
    }
    CCFont* f = GetFont();
    // An empty text draws nothing beyond the background.
    if (!f || m_length == 0)
        return;
    if (!password) {
        f->DrawText(ctx, Text(), rect, alignment);
        return;
    }
    char stars[kMaxChars + 1];
    // One star for each code point, not each byte, so the 3-byte "é1" shows two stars. The stars
    // are not terminated; the view carries the length n.
    const size_t n = std::min<size_t>(CodePointCount(Text()), kMaxChars);
    std::memset(stars, '*', n);
    f->DrawText(ctx, {stars, n}, rect, alignment);
}

} // namespace toolkit
