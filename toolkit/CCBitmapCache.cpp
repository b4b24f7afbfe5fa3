/*
 * Reference-counted cache of bitmaps and image strips keyed by resource id, held in fixed slots
 * guarded by one mutex. Get either returns a live entry and bumps its count, or loads the resource
 * into an empty slot. Release undoes one Get and frees the slot when the count reaches zero.
 * m_live counts occupied slots and m_total sums all counts, so each Get must be matched by one
 * Release.
 */
#include "toolkit/CCBitmapCache.h"

#include "base/Trace.h"
#include "toolkit/CCDecodedImage.h"

#include <new>

namespace toolkit {

CCBitmapCache::CCBitmapCache(CCBitmapLoader* loader) : m_loader(loader) {}

CCBitmapCache::~CCBitmapCache()
{
    ClearAll();
}

CCBitmap* CCBitmapCache::GetBitmap(uint32_t id, bool transparent)
{
    return Get(id, Kind::Bitmap, 0, transparent);
}

CCImageStrip* CCBitmapCache::GetStripByFrameWidth(uint32_t id, int frameWidth, bool transparent)
{
    return static_cast<CCImageStrip*>(Get(id, Kind::StripByWidth, frameWidth, transparent));
}

CCImageStrip* CCBitmapCache::GetStripByFrameCount(uint32_t id, int frameCount, bool transparent)
{
    return static_cast<CCImageStrip*>(Get(id, Kind::StripByCount, frameCount, transparent));
}

CCBitmap* CCBitmapCache::Get(uint32_t id, Kind kind, int frameArg, bool transparent)
{
    std::lock_guard lock(m_mutex);
    const bool wantStrip = kind != Kind::Bitmap;
    bool plainSeen = false;
    // A hit ignores frameArg and transparent: the entry keeps the values from its first load. A
    // plain request also accepts a strip entry, but a strip request skips plain ones.
    for (Entry& e : m_entries) {
        if (e.count <= 0 || e.id != id)
            continue;
        if (wantStrip && !e.isStrip) {
            plainSeen = true;
            continue;
        }
        ++e.count;
        ++m_total;
        return e.bitmap.get();
    }
    // One id may be cached once as a plain bitmap and once as a strip.
    if (plainSeen)
        base::trace("\n!! BITMAP %u is NOT a CCImageStrip", id);

    // A slot is free when it holds no bitmap; with every slot taken, Get returns null rather than
    // evicting.
    Entry* free = nullptr;
    for (Entry& e : m_entries) {
        if (!e.bitmap) {
            free = &e;
            break;
        }
    }
    if (!free)
        return nullptr;

    std::unique_ptr<CCBitmap> bitmap;
    try {
        // Loading runs under the lock, so concurrent Gets wait for the decode to finish.
        bitmap = Load(id, kind, frameArg);
    } catch (const std::bad_alloc&) {
        base::trace("!! BITMAP new failed %d\n", static_cast<int>(id));
        return nullptr;
    }
    // A failed or invalid load leaves the slot free and both counters untouched.
    if (!bitmap || !bitmap->valid)
        return nullptr;
    bitmap->transparent = transparent ? 1 : 0;
    free->bitmap = std::move(bitmap);
    free->id = id;
    free->count = 1;
    free->isStrip = wantStrip;
    ++m_live;
    ++m_total;
    return free->bitmap.get();
}

std::unique_ptr<CCBitmap> CCBitmapCache::Load(uint32_t id, Kind kind, int frameArg)
{
    if (!m_loader)
        return nullptr;
    CCDecodedImage one;
    if (!m_loader->LoadResource(id, 1, one) || !one.IsValid())
        return nullptr;
    CCDecodedImage two;
    const CCDecodedImage* twoPtr = m_loader->LoadResource(id, 2, two) ? &two : nullptr;
    // A 20x10 picture needs a 40x20 scale-2 picture; any other size is dropped, so only the 1x
    // pixels are used.
    if (twoPtr && (two.width != 2 * one.width || two.height != 2 * one.height)) {
        base::trace("bitmap %u: the 2x picture is %dx%d, not twice %dx%d; scale 2 uses the 1x picture\n", id, two.width,
                    two.height, one.width, one.height);
        twoPtr = nullptr;
    }
    switch (kind) {
    case Kind::Bitmap:
        return CCBitmap::FromImages(one, twoPtr);
    case Kind::StripByWidth:
        return CCImageStrip::ByFrameWidth(one, twoPtr, frameArg);
    case Kind::StripByCount:
        return CCImageStrip::ByFrameCount(one, twoPtr, frameArg);
    }
    return nullptr;
}

int CCBitmapCache::Release(const CCBitmap* bitmap)
{
    if (!bitmap)
        return 0;
    std::lock_guard lock(m_mutex);
    for (Entry& e : m_entries) {
        if (e.bitmap.get() != bitmap || e.count <= 0)
            continue;
        // The return value is the count left. A pointer the cache does not hold, or null, returns
        // 0 without changing anything.
        --e.count;
        --m_total;
        if (e.count > 0)
            return e.count;
        e.bitmap.reset();
        e.id = 0;
        e.isStrip = false;
        --m_live;
        return 0;
    }
    return 0;
}

CCPoint CCBitmapCache::GetSize(uint32_t id)
{
    // Loads the bitmap if no entry is live, then releases it, so an unheld bitmap is decoded and
    // freed again on each call.
    CCBitmap* bitmap = GetBitmap(id, false);
    if (!bitmap)
        return {};
    const CCPoint size{bitmap->width, bitmap->height};
    Release(bitmap);
    return size;
}

void CCBitmapCache::ClearAll()
{
    std::lock_guard lock(m_mutex);
    // Drops every entry whatever its count, and resets both counters to zero.
    for (Entry& e : m_entries) {
        e.bitmap.reset();
        e.id = 0;
        e.count = 0;
        e.isStrip = false;
    }
    m_live = 0;
    m_total = 0;
}

int CCBitmapCache::LiveCount() const
{
    std::lock_guard lock(m_mutex);
    return m_live;
}

int CCBitmapCache::TotalReferences() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

} // namespace toolkit
