/*
 * Implements the base control: an integer value between a minimum and a maximum, mapped to and
 * from a normalised float through a cached range. Every setter ends in SetValue. SetValue clamps
 * or wraps the value, reports it through Report, refreshes an attached value-text control, and
 * then redraws or updates the parent's group bits. Values can also come from the model as a
 * parameter value, a preference or parsed text. The control holds an overlay reference from the
 * bitmap cache, which the destructor gives back. Message and mouse handling deal with the shared
 * cases first and hand the rest to the virtual OnMessage and OnMouse, and Draw calls OnDraw inside
 * a clip before drawing the overlay and the value text.
 */
#include "toolkit/CControl.h"

#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCGlyphSet.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/CCModel.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace toolkit {

namespace {

// A float brought into the 32-bit integer range, then cut towards zero.
int32_t ToInt(double v)
{
    // Both int32 limits are exact in a double, so clamping and then truncating stays in range: 3e9
    // gives 2147483647 and -2.7 gives -2.
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    // std::clamp lets NaN through unchanged, because every comparison with it is false, so NaN is
    // answered with 0 before the clamp.
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::trunc(std::clamp(v, lo, hi)));
}

// The decimal number at the start of a text (leading spaces skipped); 0 when
// there is none. Independent of the process locale.
float DecimalReading(const char* text)
{
    // std::from_chars skips no whitespace and rejects a leading '+', so both are stepped over here
    // by hand.
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+')
        ++text;
    // from_chars leaves `number` untouched when no number starts the text or it is out of range,
    // so "abc" reads 0. It stops at the first character that is not part of the number, so
    // "12.5dB" reads 12.5.
    double number = 0;
    std::from_chars(text, text + std::strlen(text), number);
    return static_cast<float>(number);
}

} // namespace

// At most capacity - 1 bytes are copied so that the terminator at buffer[n] fits. A null buffer or
// a zero capacity writes nothing, not even the terminator.
void CopyText(std::string_view text, char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return;
    // Never cut a character in two.
    const size_t n = CodePointStart(text, std::min(text.size(), capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The page object gets an empty rectangle and kNoId; every field keeps its in-class default.
CControl::CControl() : CCPageObject({}, kNoId), valueTextColour(kDefaultTextColour)
{
    font = DefaultFont();
}

// The page-object id is the control id cast to unsigned, so a negative control id becomes a large
// object id. controlId keeps the sign, which ParameterText and LoadFromModel test.
CControl::CControl(int32_t id, const CCRect& r, int32_t min, int32_t max, int32_t v, CCPageObject* l, uint16_t mask)
    : CCPageObject(r, static_cast<uint32_t>(id)), controlId(id), value(v), minimum(min), maximum(max),
      valueTextColour(kDefaultTextColour)
{
    listener = l;
    groupMask = mask;
    font = DefaultFont();
    // Must follow setting minimum and maximum, because ValueToFloat and FloatToValue scale by
    // range.
    ComputeRange();
}

// The overlay is a counted cache reference. When GetBitmapCache returns null (the toolkit
// stopped), the pointer is only dropped.
CControl::~CControl()
{
    if (overlay)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(overlay);
    overlay = nullptr;
}

// range is the span of the float view. It is max - min for a non-negative range (0..100 gives
// 100). It is twice the larger magnitude for a range across zero (-30..50 gives 100, so value 0
// reads 0.3). It is 1 otherwise, for example when maximum is not above 0.
void CControl::ComputeRange()
{
    // 64-bit because the span can pass the int32 limit: -2147483648..1 gives 4294967296, which is
    // then capped at INT32_MAX.
    int64_t r = 1;
    if (minimum >= 0 && maximum > 0)
        r = int64_t(maximum) - minimum;
    else if (minimum < 0 && maximum > 0)
        r = 2 * std::max(-int64_t(minimum), int64_t(maximum));
    range = static_cast<int32_t>(std::min<int64_t>(r, INT32_MAX));
    // A range of one value would divide by zero in the float view.
    if (range == 0)
        range = 1;
}

void CControl::SetRange(int32_t min, int32_t max)
{
    minimum = min;
    maximum = max;
    ComputeRange();
}

// ---- values ----------------------------------------------------------------

float CControl::ValueToFloat(int32_t v) const
{
    // In raw mode the float is the value itself; otherwise it is (v - minimum) / range in double,
    // e.g. 25 in 0..100 gives 0.25.
    if (rawFloat)
        return static_cast<float>(v);
    return static_cast<float>((static_cast<double>(v) - minimum) / range);
}

// Inverse of ValueToFloat, rounding half towards zero. With range 4 and minimum 0, f 0.625 gives x
// 2.5, kept at 2, and f 0.7 gives about 2.8, rounded to 3. With minimum -10, f 0.125 gives -9.5,
// which stays -9.
int32_t CControl::FloatToValue(float f) const
{
    // Raw mode only truncates: 2.9 gives 2, -2.9 gives -2.
    if (rawFloat)
        return ToInt(f);
    const double x = static_cast<double>(range) * f + minimum;
    const double whole = std::trunc(x);
    const double fraction = x - whole;
    // Exactly +-0.5 stays with the whole part (towards zero).
    if (fraction > 0.5)
        return ToInt(whole + 1);
    if (fraction < -0.5)
        return ToInt(whole - 1);
    return ToInt(whole);
}

// Forced, so the current value is reported and redrawn although it is unchanged; a range changed
// by SetRange also clamps it here.
void CControl::Refresh(bool notify, bool redraw, bool onlyThis)
{
    SetValue(static_cast<float>(value), notify, redraw, onlyThis, true);
}

void CControl::SetValueForced(float v, bool notify, bool redraw, bool onlyThis)
{
    SetValue(v, notify, redraw, onlyThis, true);
}

void CControl::SetValueIfChanged(float v, bool notify, bool redraw, bool onlyThis)
{
    SetValue(v, notify, redraw, onlyThis, false);
}

void CControl::SetFloat(float f)
{
    SetValueIfChanged(static_cast<float>(FloatToValue(f)), true, true, false);
}

void CControl::SetFloatRaw(float f, bool notify, bool redraw, bool onlyThis)
{
    // Raw mode is switched on for this call only, so that SetValue reports `f` itself as the
    // message float; the saved flag is restored afterwards.
    const uint8_t was = rawFloat;
    rawFloat = 1;
    SetValue(f, notify, redraw, onlyThis, true);
    rawFloat = was;
}

void CControl::SetValue(float v, bool notify, bool redraw, bool onlyThis, bool force)
{
    // Draw clears this flag again.
    if (!redraw)
        changedUndrawn = 1;
    // Equal minimum and maximum skip clamping, so any value is accepted. With wrap on, crossing an
    // end jumps to the other end: in 0..10, -1 gives 10 and 11 gives 0.
    if (minimum != maximum) {
        if (v < minimum)
            v = static_cast<float>(wrap ? maximum : minimum);
        else if (v > maximum)
            v = static_cast<float>(wrap ? minimum : maximum);
    }
    const int32_t next = ToInt(v);
    const bool always = AlwaysNotify();
    if (always)
        redraw = true;
    // The truncated value is compared, so setting 3.7 over a stored 3 counts as unchanged.
    const bool unchanged = next == value;
    // An AlwaysNotify control gets past this return and redraws each time, but it still sends a
    // message only on a change or when forced.
    if (unchanged && !force && !always)
        return;
    value = next;
    if (!unchanged || force) {
        if (notify) {
            CCMsg msg(kMsgValueChanged, controlId, value);
            // The float is the given `v` in raw mode, else the normalised view of the stored
            // integer.
            msg.value = rawFloat ? v : ValueToFloat(value);
            msg.sender = this;
            Report(msg);
        }
    }
    // Runs on each call that gets past the early return; when the model has no text for controlId,
    // the text control keeps its old text.
    if (valueTextControl && ParameterText(valueTextBuffer))
        valueTextControl->ShowValueText(valueTextBuffer, redraw);
    if (isGroupSelector && parent && parent->usesGroupBits) {
        // The value picks a bit by shifting selectorMask: mask 1 with value 3 gives 0x8. Values
        // outside 0..15 clear the bits. The parent is invalidated instead of this control.
        const uint16_t bits = value >= 0 && value < 16 ? static_cast<uint16_t>(selectorMask << value) : 0;
        parent->SetGroupBits(bits, 0);
        parent->Invalidate(false);
    } else if (redraw && IsShownAndVisible()) {
        Invalidate(onlyThis);
    }
}

void CControl::ReportClick()
{
    // Not forced: with 1 already stored the first call does nothing (unless AlwaysNotify).
    SetValueIfChanged(1, true, false, true);
    SetValueIfChanged(0, false, true, true);
}

bool CControl::TakeParamValue(const CCMsg& msg)
{
    if (msg.type != kMsgParamValue)
        return false;
    // The message float is taken as the normalised view. autoNotify decides the notification; the
    // message's redraw field decides the redraw.
    SetValueDefault(static_cast<float>(FloatToValue(msg.value)), msg.redraw != 0, true);
    return true;
}

void CControl::SetGroupSelector(bool on, uint16_t mask)
{
    isGroupSelector = on ? 1 : 0;
    selectorMask = mask;
    // With no parent yet nothing is marked, so this only takes effect once the control has a
    // parent.
    if (parent)
        parent->noGroupPropagation = 1;
}

// ---- model -------------------------------------------------------------------

bool CControl::ParameterText(std::string& out)
{
    // Negative ids are treated as having no parameter and leave `out` untouched.
    if (controlId < 0)
        return false;
    CCModel* model = GetModel();
    return model && model->ParameterDisplayText(static_cast<uint32_t>(controlId), out);
}

void CControl::LoadFromModel()
{
    CCModel* model = GetModel();
    if (!model || controlId < 0)
        return;
    const auto index = static_cast<uint32_t>(controlId);
    float x = 0;
    // A parameter value wins, read as the normalised view. Only without one is the preference of
    // the same index used: an integer as the value itself, a float as a normalised view. Other
    // kinds change nothing.
    if (model->ParameterValue(index, x)) {
        SetValueIfChanged(static_cast<float>(FloatToValue(x)), true, true, true);
        return;
    }
    const CCPreferenceValue pref = model->Preference(index);
    if (pref.kind == CCPreferenceValue::Integer)
        SetValueIfChanged(static_cast<float>(pref.integer), true, true, true);
    else if (pref.kind == CCPreferenceValue::Float)
        SetValueIfChanged(static_cast<float>(FloatToValue(pref.real)), true, true, true);
}

void CControl::OnDoubleClick(int32_t, int32_t)
{
    // A double click re-reads the value from the model.
    LoadFromModel();
}

void CControl::SetFromText(const char* text, bool asInteger)
{
    if (!text)
        return;
    float number = 0;
    CCModel* model = controlId >= 0 ? GetModel() : nullptr;
    // The model's own text parsing comes first; DecimalReading is the fallback for negative ids or
    // text the model does not take.
    if (!(model && model->ParameterFromText(static_cast<uint32_t>(controlId), text, number)))
        number = DecimalReading(text);
    // As integer, the number is a normalised float: in 0..100, "0.5" sets 50. Otherwise it is
    // applied raw, so "42.9" stores 42 and reports 42.9.
    if (asInteger)
        SetValue(static_cast<float>(FloatToValue(number)), true, true, true, true);
    else
        SetFloatRaw(number, true, true, true);
}

void CControl::AttachValueText(CControl* text)
{
    valueTextControl = text;
    if (!text)
        return;
    // The link runs both ways; a null `text` only clears this side.
    text->LinkValueControl(this);
    if (ParameterText(valueTextBuffer))
        text->ShowValueText(valueTextBuffer, true);
}

void CControl::SetValueFont(uint32_t stripId, int frameWidth)
{
    CCBitmapCache* cache = GetBitmapCache();
    CCImageStrip* strip = cache ? cache->GetStripByFrameWidth(stripId, frameWidth, true) : nullptr;
    // Without a cache or a matching strip, valueFont becomes null, dropping any previous bitmap
    // font.
    valueFont = strip ? std::make_unique<CCBitmapFont>(strip) : nullptr;
}

void CControl::SetOverlay(uint32_t bitmapId)
{
    CCBitmapCache* cache = GetBitmapCache();
    // The old reference goes back before the new one is taken. Id 0 or no cache leaves no overlay.
    if (overlay && cache)
        cache->Release(overlay);
    overlay = bitmapId != 0 && cache ? cache->GetBitmap(bitmapId, true) : nullptr;
    Invalidate(false);
}

void CControl::SetFontFrom(const CCFontSpec& description, const char* face)
{
    font = LookupFont(description, face);
}

CCFont* CControl::GetFont()
{
    // The object font comes first, the bitmap value font second; both may be null.
    return font ? font : valueFont.get();
}

void CControl::GetText(char* buffer, size_t capacity)
{
    // The base control has no text, so an empty string is written.
    CopyText({}, buffer, capacity);
}

// ---- messages ------------------------------------------------------------------

bool CControl::HandleMessage(CCMsg& msg)
{
    switch (msg.type) {
    case kMsgEnableById:
        // Enable and group-bits messages for this id are consumed here; for other ids they go on
        // to OnMessage.
        if (msg.param1 == controlId) {
            SetEnabled(msg.param2 != 0, 0);
            return true;
        }
        break;
    case kMsgGroupBits:
        if (msg.param2 == controlId) {
            SetGroupBits(static_cast<uint16_t>(msg.param1), 0);
            Invalidate(false);
            return true;
        }
        break;
    case kMsgParamValue:
        // A parameter message for this id also sets enabled from its inactive flag, except for
        // objects with id kNoId or kAlwaysDisabledId.
        if (id != kNoId && id != kAlwaysDisabledId && msg.param1 == controlId)
            SetEnabled(msg.inactive == 0, 0);
        // A message for another positive id is refused, while ids 0 and below reach the OnMessage
        // of every control.
        if (msg.param1 > 0 && msg.param1 != controlId)
            return false;
        break;
    default:
        break;
    }
    return OnMessage(msg);
}

bool CControl::HandleMouse(CCMouseMsg& msg)
{
    // Disabled controls still see mouse moves so that hover can change; hidden ones see nothing.
    if (!(enabled || msg.type == kMsgMouseMove) || !IsShownAndVisible())
        return false;
    const bool inside = HitTest(msg.x, msg.y);
    // A press query is answered by naming this control as sender, without calling OnMouse.
    if (msg.type == kMsgPressQuery && inside) {
        msg.sender = this;
        return true;
    }
    if (msg.type == kMsgLeftDoubleClick && inside) {
        OnDoubleClick(msg.x, msg.y);
        // After reloading from the model, the double click goes on to OnMouse as a plain left
        // press.
        msg.type = kMsgLeftDown;
    }
    if (msg.type == kMsgMouseMove) {
        hovered = inside ? 1 : 0;
        // The page manager is told only when its hover object changes.
        if (id != kNoId && (inside || hasFocus))
            if (CCPageManager* manager = GetManager(); manager && manager->hover != this)
                manager->SetHoverObject(this);
    }
    const bool handled = OnMouse(msg);
    // Redraws only when hover differs from the state last drawn, so a hover set and cleared before
    // a draw causes no redraw.
    if (hovered != drawnHovered)
        Invalidate(true);
    return handled;
}

bool CControl::OnMessage(CCMsg&)
{
    return false;
}

bool CControl::OnMouse(CCMouseMsg&)
{
    return false;
}

void CControl::SetEnabled(bool on, uint8_t atOnce)
{
    CCPageObject::SetEnabled(on, atOnce);
    // The attached text control follows the enabled state, and SetVisible passes on visibility the
    // same way.
    if (valueTextControl)
        valueTextControl->SetEnabled(on, atOnce);
}

void CControl::SetVisible(bool on)
{
    CCPageObject::SetVisible(on);
    if (valueTextControl)
        valueTextControl->SetVisible(on);
}

bool CControl::HitTest(int32_t x, int32_t y)
{
    if (!CCPageObject::HitTest(x, y))
        return false;
    for (CCPageObject* a = parent; a; a = a->parent)
        if (auto* c = dynamic_cast<CControl*>(a); c && c->clipsChildren && !a->rect.Contains(x, y))
            return false;
    return true;
}

// ---- drawing -------------------------------------------------------------------

void CControl::OnDraw(CCDrawContext&) {}

void CControl::Draw(CCDrawContext& ctx)
{
    changedUndrawn = 0;
    ctx.SaveState();
    ctx.ClipTo(rect);
    OnDraw(ctx);
    if (overlay)
        ctx.StretchBitmap(overlay, {0, 0, overlay->width, overlay->height}, rect);
    ctx.RestoreState();
    // The value text is drawn after the restore, clipped to valueTextRect moved to the control's
    // origin, so it can lie outside the rect. It is skipped when an attached text control shows
    // the value. A bitmap font right-aligns the text; an ordinary font centres it.
    if (showValueText && !valueTextControl && ParameterText(valueTextBuffer)) {
        const CCRect area = valueTextRect.Offset(rect.left, rect.top);
        ctx.SaveState();
        ctx.ClipTo(area);
        if (valueFont) {
            valueFont->DrawText(ctx, valueTextBuffer, area, kTextRight);
        } else if (CCFont* f = GetFont()) {
            f->DrawText(ctx, valueTextBuffer, area, kTextCentre);
        }
        ctx.RestoreState();
    }
    // Recorded so that HandleMouse redraws only on a real hover change.
    drawnHovered = hovered;
}

} // namespace toolkit
