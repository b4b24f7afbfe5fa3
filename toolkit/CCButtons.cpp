/*
 * Implements two controls: a button drawn from image-strip frames, and a text button. The image
 * strips come from the shared bitmap cache, each holding one reference that the destructor gives
 * back. Mouse messages set `pressed` and `hover` and change the value through SetValueIfChanged. A
 * release inside the button then runs the mode's action. OnDraw shows the frame CurrentFrame
 * picks, in the tint that the pressed, hover and value state selects.
 */
#include "toolkit/CCButtons.h"

#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/CCToolkit.h"

namespace toolkit {

namespace {

// Null when there is no cache or the id is 0; otherwise the caller owns one reference and must
// Release it.
CCImageStrip* StripByCount(uint32_t id, int count, bool transparent)
{
    CCBitmapCache* cache = GetBitmapCache();
    return cache && id != 0 ? cache->GetStripByFrameCount(id, count, transparent) : nullptr;
}

// Without a strip the button is an empty rectangle at its corner; with one it is exactly one
// frame, e.g. a 30-wide, 20-high frame at (5, 5) gives (5, 5, 35, 25).
CCRect FrameRect(CCPoint topLeft, const CCImageStrip* strip)
{
    if (!strip)
        return {topLeft.x, topLeft.y, topLeft.x, topLeft.y};
    return {topLeft.x, topLeft.y, topLeft.x + strip->frameWidth, topLeft.y + strip->height};
}

} // namespace

// ---- on/off button -------------------------------------------------------

CCOnOffButton::CCOnOffButton(int32_t id, CCPoint topLeft, uint32_t stripId, int frameCount, int32_t m,
                             int32_t initialValue, bool transparent, CCPageObject* l, uint16_t mask)
    : CControl(id, {}, 0, 1, initialValue, l, mask), mode(m)
{
    strip = StripByCount(stripId, frameCount, transparent);
    rect = FrameRect(topLeft, strip);
}

CCOnOffButton* CCOnOffButton::OverRect(int32_t id, const CCRect& r, uint32_t stripId, int32_t m, int32_t initialValue,
                                       bool transparent, CCPageObject* l, uint16_t mask)
{
    // Built with strip id 0 so that no strip is fetched by count; the strip is then split by the
    // rectangle's width, e.g. a 40-wide rectangle gives 40-wide frames.
    auto* button = new CCOnOffButton(id, CCPoint{r.left, r.top}, 0, 1, m, initialValue, transparent, l, mask);
    button->rect = r;
    CCBitmapCache* cache = GetBitmapCache();
    if (cache && stripId != 0)
        button->strip = cache->GetStripByFrameWidth(stripId, r.Width(), transparent);
    return button;
}

CCOnOffButton::CCOnOffButton(int32_t id, CCPoint topLeft, uint32_t stripId, uint32_t tintStripId, int frameCount,
                             int32_t m, int32_t initialValue, CCColour off, CCColour on, CCColour hoverTint,
                             bool transparent, CCPageObject* l, uint16_t mask)
    : CCOnOffButton(id, topLeft, stripId, frameCount, m, initialValue, transparent, l, mask)
{
    // Split by the same count as the base strip, so that frame N of both strips covers the same
    // area.
    tintStrip = StripByCount(tintStripId, frameCount, transparent);
    offColour = off;
    onColour = on;
    hoverColour = hoverTint;
}

CCOnOffButton::~CCOnOffButton()
{
    // Each strip held is released once; with no cache left, nothing is released.
    if (CCBitmapCache* cache = GetBitmapCache()) {
        if (strip)
            cache->Release(strip);
        if (tintStrip)
            cache->Release(tintStrip);
    }
}

int CCOnOffButton::CurrentFrame() const
{
    // For a strip of 4 frames: pressed gives 3, momentary or click gives 2, and toggle, set or
    // click-hover give 0 when lit and 1 otherwise.
    const int n = strip ? strip->frameCount : 0;
    if (pressed)
        return n > 0 ? n - 1 : 0;
    if (mode == kModeToggle || mode == kModeSet || mode == kModeClickHover) {
        // In click-hover mode the pointer being over the button lights it even at value 0.
        const bool lit = value == 1 || (mode == kModeClickHover && hover);
        return lit ? 0 : 1;
    }
    return n < 2 ? 0 : n - 2;
}

void CCOnOffButton::ReleaseAction()
{
    switch (mode) {
    case kModeToggle:
        // Any nonzero value turns to 0, and 0 turns to 1.
        SetValueIfChanged(value ? 0.0f : 1.0f, true);
        break;
    case kModeClick:
    case kModeClickHover:
        ReportClick();
        break;
    case kModeSet:
        // Set mode only ever raises the value; nothing here lowers it again.
        if (value == 0)
            SetValueIfChanged(1, true);
        break;
    default:
        break;
    }
}

bool CCOnOffButton::OnMouse(CCMouseMsg& msg)
{
    // Returns true only for a press inside and for the release that ends it; moves are never
    // claimed.
    if (!enabled || !IsShownAndVisible())
        return false;
    switch (msg.type) {
    case kMsgLeftDown:
        if (!HitTest(msg.x, msg.y))
            return false;
        pressed = 1;
        // While pressed, the pressed frame and hover tint come from `pressed`, so hover is
        // cleared.
        hover = 0;
        if (mode == kModeMomentary)
            SetValueIfChanged(1, true);
        Invalidate(true);
        return true;
    case kMsgLeftUp:
        // A release whose press began outside the button, or never happened, is ignored.
        if (!pressed)
            return false;
        // A momentary button drops to 0 on any release, before the inside test decides on the
        // release action.
        if (mode == kModeMomentary)
            SetValueIfChanged(0, true);
        if (HitTest(msg.x, msg.y))
            ReleaseAction();
        pressed = 0;
        hover = 0;
        Invalidate(true);
        return true;
    case kMsgMouseMove:
        // Hover is only tracked in click-hover mode or when a hover tint is set; otherwise it
        // stays 0 on moves.
        if (mode == kModeClickHover || !hoverColour.IsNoTint()) {
            const uint8_t now = HitTest(msg.x, msg.y) ? 1 : 0;
            if (now != hover) {
                hover = now;
                Invalidate(true);
            }
        }
        return false;
    default:
        return false;
    }
}

void CCOnOffButton::OnEnabledChanged(bool on)
{
    // Disabling drops any hover highlight; enabling changes nothing.
    if (!on) {
        hover = 0;
        Invalidate(false);
    }
}

void CCOnOffButton::OnDraw(CCDrawContext& ctx)
{
    if (!strip || !IsShownAndVisible())
        return;
    // Pressed or hovered uses the hover colour; otherwise value 1 uses the on colour and any other
    // value the off colour.
    const CCColour tint = (pressed || hover) ? hoverColour : (value == 1 ? onColour : offColour);
    const int frame = CurrentFrame();
    const CCPoint at{rect.left, rect.top};
    const CCColour saved = ctx.tint;
    // With a tint strip the base frame is drawn untinted and only the overlay takes the tint;
    // without one the base frame itself is tinted.
    if (tintStrip) {
        ctx.DrawFrame(strip, at, frame);
        ctx.tint = tint;
        ctx.DrawFrame(tintStrip, at, frame);
    } else {
        ctx.tint = tint;
        ctx.DrawFrame(strip, at, frame);
    }
    // The context's tint is put back so that later drawing is not tinted.
    ctx.tint = saved;
}

bool CCOnOffButton::OnMessage(CCMsg& msg)
{
    return TakeParamValue(msg);
}

// ---- text button -----------------------------------------------------------

CCTextButton::CCTextButton(int32_t id, const CCRect& r, CCFont* f, CCFont* hf, uint32_t backgroundId, CCPageObject* l,
                           uint16_t mask)
    : CControl(id, r, 0, 1, 0, l, mask), hoverFont(hf)
{
    // A null font leaves the font the base control already has.
    if (f)
        font = f;
    LoadBackground(backgroundId);
}

void CCTextButton::SetText(const char* text)
{
    // A null pointer is taken as empty text.
    SetText(std::string_view(text ? text : ""));
}

void CCTextButton::SetText(std::string_view text)
{
    m_text.assign(text);
    Invalidate(true);
}

void CCTextButton::GetText(char* buffer, size_t capacity)
{
    CopyText(m_text, buffer, capacity);
}

bool CCTextButton::OnMouse(CCMouseMsg& msg)
{
    if (!enabled || !IsShownAndVisible())
        return false;
    switch (msg.type) {
    case kMsgLeftDown:
        if (!HitTest(msg.x, msg.y))
            return false;
        pressed = 1;
        hover = 0;
        // Unlike the on/off button, press and release do not invalidate; only hover changes redraw
        // here.
        SetValueIfChanged(1, true);
        return true;
    case kMsgLeftUp:
        if (!pressed)
            return false;
        SetValueIfChanged(0, true);
        if (HitTest(msg.x, msg.y)) {
            // Hover is cleared before ReportClick, so the click is reported with the button not
            // hovered.
            hover = 0;
            ReportClick();
        }
        pressed = 0;
        hover = 0;
        return true;
    case kMsgMouseMove: {
        const uint8_t now = HitTest(msg.x, msg.y) ? 1 : 0;
        if (now != hover) {
            hover = now;
            Invalidate(true);
        }
        return false;
    }
    default:
        return false;
    }
}

void CCTextButton::OnDraw(CCDrawContext& ctx)
{
    if (background)
        ctx.DrawBitmap(background, {rect.left, rect.top});
    // Without a hover font only the background is drawn, never the text.
    if (!hoverFont)
        return;
    CCFont* f = hover ? hoverFont : GetFont();
    if (f)
        f->DrawText(ctx, m_text, rect, alignment);
}

bool CCTextButton::OnMessage(CCMsg& msg)
{
    return TakeParamValue(msg);
}

} // namespace toolkit
