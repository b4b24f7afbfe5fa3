// How enabling, hovering, selecting and focusing look: opacity fades run by
// the manager's fade animator.
#include "toolkit/CCPageManager.h"
#include "toolkit/CCPageObject.h"

namespace toolkit {

namespace {
// Speed factor of enable and disable fades: 2 ms per alpha step.
constexpr uint32_t kEnableFadeFactor = 20;
} // namespace

void CCPageObject::FadeTo(uint8_t target, uint32_t factor)
{
    if (CCPageManager* manager = GetManager()) {
        manager->FadeTo(this, target, factor, kMsgFadeDone);
        return;
    }
    alpha = target;
}

void CCPageObject::SetAnimatingTree(bool on)
{
    animating = on ? 1 : 0;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        c->SetAnimatingTree(on);
}

void CCPageObject::SetEnabled(bool on, uint8_t atOnce)
{
    if (id == kAlwaysDisabledId || (enabled != 0) == on)
        return;
    enabled = on ? 1 : 0;
    OnEnabledChanged(on);
    if (atOnce != 0) {
        alpha = atOnce;
        Invalidate(true);
        return;
    }
    FadeTo(on ? normalAlpha : disabledAlpha, kEnableFadeFactor);
}

void CCPageObject::SetHover(bool on)
{
    CCPageObject* target = this;
    while (target && target->normalAlpha == target->hoverAlpha)
        target = target->parent;
    if (!target)
        return;
    if (on && !selected)
        target->FadeTo(target->hoverAlpha, target->hoverFadeIn);
    else
        target->FadeTo(target->normalAlpha, target->hoverFadeOut);
}

void CCPageObject::SetSelected(bool on)
{
    if (selectFadeOut != 0)
        FadeTo(on ? selectedAlpha : 255, on ? selectFadeIn : selectFadeOut);
    else
        Invalidate(false);
    SetSelectedTree(on);
}

void CCPageObject::SetFocus(bool on)
{
    if (CCPageManager* manager = GetManager()) {
        if (on && manager->focus && manager->focus != this)
            manager->focus->SetFocus(false);
        if (on)
            manager->focus = this;
        else if (manager->focus == this)
            manager->focus = nullptr;
    }
    hasFocus = on ? 1 : 0;
    Invalidate(false);
}

void CCPageObject::SetAlphas(uint8_t normal, uint8_t hover, uint32_t hoverIn, uint32_t hoverOut)
{
    normalAlpha = normal;
    hoverAlpha = hover;
    hoverFadeIn = hoverIn;
    hoverFadeOut = hoverOut;
    alpha = normal;
}

void CCPageObject::SetSelectedFade(uint8_t a, uint32_t inFactor, uint32_t outFactor)
{
    selectedAlpha = a;
    selectFadeIn = inFactor;
    // An in factor of 0 switches selection fading off; an out factor of 0
    // means the same as the in factor.
    selectFadeOut = inFactor == 0 ? 0 : (outFactor == 0 ? inFactor : outFactor);
}

} // namespace toolkit
