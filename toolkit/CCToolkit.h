#pragma once
#include <cstdint>
#include <string>

namespace toolkit {

class CCBitmapCache;
class CCBitmapLoader;
class CCVectorPainter;

// What the platform lends the toolkit for its lifetime: the source of the
// program's bitmaps and the painter for lines and text.
struct CCToolkitPlatform {
    CCBitmapLoader* loader = nullptr;
    CCVectorPainter* painter = nullptr;
};

// Counted start and stop: only the first start and the last stop act. Start
// creates the bitmap cache and the text table; stop deletes both.
void ToolkitStart(const CCToolkitPlatform& platform);
void ToolkitStop();

// The cache, or null while the toolkit is not started.
CCBitmapCache* GetBitmapCache();
// The painter given at start (null when none).
CCVectorPainter* DefaultPainter();
// The loader given at start (null when none); decodes images held in memory.
CCBitmapLoader* DefaultLoader();

// Fast mode trades line quality for speed (no anti-aliasing).
void SetFastPlots(bool on);
bool FastPlots();

// The toolkit's text table: texts by integer key. Key 0 is the program's
// name, used in message box titles.
void SetToolkitText(int key, std::string text);
// The text for `key`, or an empty text.
std::string ToolkitText(int key);

} // namespace toolkit
