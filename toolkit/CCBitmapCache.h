#pragma once
#include "toolkit/CCBitmap.h"
#include "toolkit/CCGeometry.h"
#include "toolkit/CCImageStrip.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace toolkit {

class CCBitmapLoader;

// The process-wide, reference-counted store of the program's bitmaps. Every
// Get must be paired with one Release by its holder; holders never delete a
// cached bitmap. Safe to use from any thread.
class CCBitmapCache {
public:
    static constexpr int kCapacity = 1024;

    explicit CCBitmapCache(CCBitmapLoader* loader);
    ~CCBitmapCache();
    CCBitmapCache(const CCBitmapCache&) = delete;
    CCBitmapCache& operator=(const CCBitmapCache&) = delete;

    CCBitmap* GetBitmap(uint32_t id, bool transparent);
    CCImageStrip* GetStripByFrameWidth(uint32_t id, int frameWidth, bool transparent);
    CCImageStrip* GetStripByFrameCount(uint32_t id, int frameCount, bool transparent);
    // Gives back one reference; answers the references left (0 when the
    // bitmap was deleted or was not in the cache).
    int Release(const CCBitmap* bitmap);
    // Width and height of resource `id` (loaded and released when it was
    // not loaded); 0, 0 when there is no such bitmap.
    CCPoint GetSize(uint32_t id);
    void ClearAll();

    int LiveCount() const;
    int TotalReferences() const;

private:
    struct Entry {
        std::unique_ptr<CCBitmap> bitmap;
        uint32_t id = 0;
        int count = 0;
        bool isStrip = false;
    };
    enum class Kind { Bitmap, StripByWidth, StripByCount };

    CCBitmap* Get(uint32_t id, Kind kind, int frameArg, bool transparent);
    std::unique_ptr<CCBitmap> Load(uint32_t id, Kind kind, int frameArg);

    CCBitmapLoader* m_loader;
    std::array<Entry, kCapacity> m_entries;
    int m_live = 0;
    int m_total = 0;
    mutable std::mutex m_mutex;
};

} // namespace toolkit
