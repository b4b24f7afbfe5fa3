/*
 * Builds one-colour test pictures and keeps a toolkit, page manager and in-memory back buffer
 * running on a recording window for one test; RunFade plays a scheduled fade step by hand.
 */
#include "toolkit/tests/RecordingWindow.h"

#include "toolkit/CCToolkit.h"

namespace toolkit::testing {

CCDecodedImage SolidImage(int width, int height, uint32_t argb, bool hasAlpha)
{
    CCDecodedImage image;
    image.width = width;
    image.height = height;
    image.hasAlpha = hasAlpha;
    image.pixels.assign(static_cast<size_t>(width) * height, argb);
    return image;
}

ToolkitFixture::ToolkitFixture(int width, int height, int scale)
{
    ToolkitStart({&loader, &painter});
    manager = std::make_unique<CCPageManager>(CCRect{0, 0, width, height});
    ctx = std::make_unique<CCDrawContext>(width, height, scale);
    manager->SetWindow(&window);
    manager->SetBackBuffer(ctx.get());
    manager->SetDrawable(true);
    manager->SetLive(true);
}

ToolkitFixture::~ToolkitFixture()
{
    // The manager goes before the context holding its back buffer, and the toolkit stops while the
    // loader and painter it was started with still exist.
    manager.reset();
    ctx.reset();
    ToolkitStop();
}

bool ToolkitFixture::RunFade()
{
    if (!window.FadeScheduled())
        return false;
    window.fadeRequests.clear();
    manager->RunFadeStep();
    return true;
}

} // namespace toolkit::testing
