/*
 * Process-wide toolkit state, held in one function-local static that is created on first use.
 * Start and stop are counted under the mutex. Only the first start stores the loader and painter
 * and creates the cache, and only the matching last stop clears them. The painter and the
 * fast-plot flag are atomics that are read without the lock. The text table is read and written
 * under the lock.
 */
#include "toolkit/CCToolkit.h"

#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCFont.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace toolkit {

namespace {

struct ToolkitState {
    std::mutex mutex;
    int starts = 0;
    std::unique_ptr<CCBitmapCache> cache;
    std::map<int, std::string> texts;
    CCBitmapLoader* loader = nullptr;
    std::atomic<CCVectorPainter*> painter{nullptr};
    std::atomic<bool> fastPlots{false};
};

ToolkitState& State()
{
    static ToolkitState state;
    return state;
}

} // namespace

void ToolkitStart(const CCToolkitPlatform& platform)
{
    ToolkitState& s = State();
    std::lock_guard lock(s.mutex);
    // Later starts only add to the count; their platform is ignored.
    if (s.starts++ > 0)
        return;
    s.loader = platform.loader;
    s.painter = platform.painter;
    s.cache = std::make_unique<CCBitmapCache>(platform.loader);
    s.texts.clear();
}

void ToolkitStop()
{
    ToolkitState& s = State();
    std::lock_guard lock(s.mutex);
    // A stop while the count is zero does nothing, so the count never goes below zero.
    if (s.starts == 0 || --s.starts > 0)
        return;
    s.cache.reset();
    // The last stop empties the font cache as well.
    ClearFontCache();
    s.texts.clear();
    s.loader = nullptr;
    s.painter = nullptr;
}

CCBitmapCache* GetBitmapCache()
{
    return State().cache.get();
}

CCVectorPainter* DefaultPainter()
{
    return State().painter.load();
}

CCBitmapLoader* DefaultLoader()
{
    ToolkitState& s = State();
    std::lock_guard lock(s.mutex);
    return s.loader;
}

void SetFastPlots(bool on)
{
    State().fastPlots = on;
}

bool FastPlots()
{
    return State().fastPlots;
}

void SetToolkitText(int key, std::string text)
{
    ToolkitState& s = State();
    std::lock_guard lock(s.mutex);
    s.texts[key] = std::move(text);
}

std::string ToolkitText(int key)
{
    ToolkitState& s = State();
    std::lock_guard lock(s.mutex);
    auto it = s.texts.find(key);
    // A copy is returned, so later changes to the table do not touch the caller's string.
    return it == s.texts.end() ? std::string() : it->second;
}

} // namespace toolkit
