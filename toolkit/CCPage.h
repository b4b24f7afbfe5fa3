#pragma once
#include "toolkit/CCPageObject.h"

#include <cstdint>

namespace toolkit {

// A full-window object with a background bitmap. A program's screen derives
// from it and creates its controls in Build, which runs once, when the page
// is first added to its parent.
class CCPage : public CCPageObject {
public:
    // A non-zero `backgroundId` is fetched from the bitmap cache.
    CCPage(int kind, const CCRect& rect, uint32_t backgroundId);

    void OnLayout() override;
    bool HandleMessage(CCMsg& msg) override;
    // The background at the page's rectangle, then the overlay.
    void Draw(CCDrawContext& ctx) override;

    virtual void Build() {}
    virtual void DrawOverlay(CCDrawContext& /*ctx*/) {}

    bool IsBuilt() const { return m_built; }

    int kind = 0;
    uint32_t backgroundId = 0;

private:
    bool m_built = false;
};

} // namespace toolkit
