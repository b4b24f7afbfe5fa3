// Group bits: a parent shows the children whose group mask matches its bits
// (a selector control sets them), and hides the rest.
#include "toolkit/CCPageObject.h"

namespace toolkit {

void CCPageObject::SetGroupBits(uint16_t bits, uint16_t hideMask)
{
    groupBits = bits;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling) {
        if (c->groupMask == 0)
            continue;
        if ((bits & c->groupMask) != 0)
            c->SetShown(true);
        else if (hideMask == 0 || (hideMask & c->groupMask) != 0)
            c->SetShown(false);
    }
}

void CCPageObject::SetShown(bool flag)
{
    if (parent && parent->usesGroupBits && groupMask != 0)
        shown = (groupMask & parent->groupBits) != 0 ? 1 : 0;
    else
        shown = flag ? 1 : 0;
    OnShownChanged(shown != 0);
    if (noGroupPropagation)
        return;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        c->SetShown(flag);
}

} // namespace toolkit
