#include "toolkit/CCPage.h"

#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCToolkit.h"

namespace toolkit {

CCPage::CCPage(int pageKind, const CCRect& r, uint32_t bgId) : CCPageObject(r), kind(pageKind), backgroundId(bgId)
{
    LoadBackground(bgId);
}

void CCPage::OnLayout()
{
    // Layout also runs after every move; the controls are made only once.
    if (m_built)
        return;
    m_built = true;
    Build();
}

bool CCPage::HandleMessage(CCMsg&)
{
    return false;
}

void CCPage::Draw(CCDrawContext& ctx)
{
    if (background)
        ctx.DrawBitmap(background, {rect.left, rect.top});
    DrawOverlay(ctx);
}

} // namespace toolkit
