// Composite drawing: an object is redrawn together with what lies behind it
// and in front of it, so translucent objects blend over the right pixels.
#include "toolkit/CCBitmap.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCPageObject.h"

namespace toolkit {

namespace {

// Composite drawing deeper than this is cut off.
constexpr int kMaxDrawDepth = 8;
// Ancestor chains longer than this are cut off.
constexpr int kMaxChain = 16;

// An element whose background hides everything behind it inside its rectangle.
bool HidesWhatIsBehind(const CCPageObject& o)
{
    const CCBitmap* b = o.background;
    return b && b->valid && b->fullyOpaque && b->width >= o.rect.Width() && b->height >= o.rect.Height();
}

} // namespace

bool CCPageObject::OverlapsForRedraw() const
{
    if (overlapsSibling)
        return true;
    if (!inheritOverlap)
        return false;
    for (const CCPageObject* a = parent; a; a = a->parent)
        if (a->overlapsSibling)
            return true;
    return false;
}

void CCPageObject::DrawTree(CCDrawContext& ctx)
{
    for (CCPageObject* o = this; o; o = o->nextSibling)
        DrawOne(ctx, o, true);
}

void CCPageObject::DrawOne(CCDrawContext& ctx, CCPageObject* object, bool withChildren)
{
    if (!object->IsShownAndVisible() || object == ctx.excluded)
        return;
    ctx.SaveState();
    ctx.ClipTo(object->rect);
    if (!ctx.clip.IsEmpty()) {
        const uint8_t saved = ctx.alpha;
        ctx.MultiplyAlpha(object->alpha);
        if (ctx.alpha != 0) {
            object->Draw(ctx);
            if (withChildren)
                for (CCPageObject* c = object->firstChild; c; c = c->nextSibling)
                    DrawOne(ctx, c, true);
        }
        ctx.alpha = saved;
    }
    ctx.RestoreState();
}

void CCPageObject::DrawComposite(CCDrawContext& ctx, CCPageObject* object)
{
    if (++drawDepth >= kMaxDrawDepth) {
        --drawDepth;
        return;
    }
    if (!object) {
        DrawTree(ctx);
        --drawDepth;
        return;
    }
    ctx.SaveState();
    const uint8_t savedAlpha = ctx.alpha;
    // The ancestors limit where the object can be seen and how opaque it is.
    uint8_t chainAlpha = ctx.alpha;
    for (CCPageObject* a = object->parent; a && chainAlpha != 0; a = a->parent) {
        ctx.ClipTo(a->rect);
        chainAlpha = static_cast<uint8_t>(chainAlpha * a->alpha / 255);
    }
    if (chainAlpha != 0 && !ctx.clip.IsEmpty()) {
        if (object->opaque && object->alpha == object->normalAlpha) {
            // It covers its whole rectangle: nothing behind needs drawing.
            ctx.alpha = chainAlpha;
            ++ctx.nesting;
            DrawOne(ctx, object, true);
            --ctx.nesting;
        } else if (object->OverlapsForRedraw()) {
            // A sibling may lie over it: the whole tree, inside the clip.
            CCPageObject::DrawComposite(ctx, nullptr);
        } else {
            DrawWithBackground(ctx, object, false);
        }
    }
    ctx.alpha = savedAlpha;
    ctx.RestoreState();
    --drawDepth;
}

void CCPageObject::DrawWithBackground(CCDrawContext& ctx, CCPageObject* object, bool backgroundOnly)
{
    ++ctx.nesting;
    ctx.SaveState();
    ctx.ClipTo(object->rect);
    if (!ctx.clip.IsEmpty() && ctx.alpha != 0) {
        CCPageObject* chain[kMaxChain];
        int n = 0;
        bool hidden = false;
        for (CCPageObject* o = object; o && n < kMaxChain; o = o->parent) {
            chain[n++] = o;
            hidden |= !o->IsShownAndVisible();
        }
        if (!hidden) {
            const int lowest = backgroundOnly ? 1 : 0;
            int start = n - 1;
            if (ctx.alpha == 255) {
                // Start at the opaque background nearest the object: nothing
                // behind it can show through.
                for (int i = n - 1; i >= lowest; --i) {
                    const CCPageObject* e = chain[i];
                    if (!e->IsShownAndVisible() || e->alpha != 255)
                        break;
                    if (HidesWhatIsBehind(*e))
                        start = i;
                }
            }
            const uint8_t saved = ctx.alpha;
            for (int i = start; i >= lowest; --i) {
                CCPageObject* e = chain[i];
                if (!e->IsShownAndVisible())
                    break;
                DrawOne(ctx, e, false);
                ctx.MultiplyAlpha(e->alpha);
            }
            if (!backgroundOnly)
                for (CCPageObject* c = object->firstChild; c; c = c->nextSibling)
                    DrawOne(ctx, c, true);
            ctx.alpha = saved;
        }
    }
    ctx.RestoreState();
    --ctx.nesting;
}

void CCPageObject::DrawBackground(CCDrawContext& ctx)
{
    if (opaque && alpha == normalAlpha && !OverlapsForRedraw())
        DrawWithBackground(ctx, this, true);
}

} // namespace toolkit
