#pragma once
#include "toolkit/CCPanel.h"

#include <cstdint>

namespace toolkit {

class CCScroller;

// A panel whose children scroll inside it. It owns two scrollers, placed
// along its bottom and right edges in its parent, that show (and move) the
// scroll position. Children are seen and hit only inside the panel.
class CCScrollingPanel : public CCPanel {
public:
    static constexpr int32_t kHorizontalScrollerId = 1000;
    static constexpr int32_t kVerticalScrollerId = 1001;
    static constexpr int32_t kScrollerThickness = 15;

    CCScrollingPanel(int32_t id, const CCRect& rect, uint32_t backgroundId = 0, CCPageObject* listener = nullptr,
                     uint16_t groupMask = 0);
    ~CCScrollingPanel() override;

    // A step of +-1 is one child's width or height (the first child's); other
    // values are pixels. Positive moves the content right or down, towards
    // its start. Stops at either end.
    void ScrollBy(int32_t dx, int32_t dy);
    // Shows the content from position (x, y) at the panel's top-left.
    void ScrollTo(int32_t x, int32_t y);
    // The union of the children, the largest scroll and the scroll offset
    // follow the children again (after children were removed or moved).
    void RecomputeExtent();

    CCPoint ScrollOffset() const { return offset; }
    CCPoint MaxScroll() const { return maxScroll; }
    CCScroller* Scroller(bool vertical) const { return m_scrollers[vertical ? 1 : 0]; }

    void OnLayout() override;
    void OnChildAdded(CCPageObject* child) override;
    void SetVisible(bool visible) override;
    void OnDraw(CCDrawContext& ctx) override;

    CCRect extent; // union of the children, relative to the content's origin
    int32_t extraWidth = 0;
    int32_t extraHeight = 0;
    int32_t visibleWidth = 0;
    int32_t visibleHeight = 0;
    CCPoint offset;    // both <= 0
    CCPoint maxScroll; // both >= 0
    int16_t rememberedX = -1;
    int16_t rememberedY = -1;

private:
    friend class CCScroller;
    // Moves every child so that the offset becomes `to` (limited).
    void MoveContent(CCPoint to);

    CCScroller* m_scrollers[2] = {nullptr, nullptr};
};

// The intermediate base of scrolling lists.
class CCScrollingContainer : public CCScrollingPanel {
public:
    using CCScrollingPanel::CCScrollingPanel;
};

// A scroll bar of a scrolling panel: two end buttons and a thumb that
// travels between them, mirroring the panel's scroll offset. The end
// buttons step by one child, a press on the track pages, the thumb drags.
// It is seen only while its panel can scroll in its direction.
class CCScroller : public CControl {
public:
    // Bitmap ids of the end buttons and thumb.
    static constexpr uint32_t kLeftButton = 1000, kRightButton = 1001, kUpButton = 1002, kDownButton = 1003;
    static constexpr uint32_t kVerticalThumb = 1004, kHorizontalThumb = 1005;
    static constexpr int32_t kButtonSize = 16;
    static constexpr int32_t kStep = 32;

    CCScroller(CCScrollingPanel& panel, bool vertical, const CCRect& rect);
    ~CCScroller() override;

    // Follows the panel's offset and limits.
    void Follow();
    bool Needed() const;
    // The thumb's rectangle in window coordinates.
    CCRect ThumbRect() const;

    bool HitTest(int32_t x, int32_t y) override;
    bool OnMouse(CCMouseMsg& msg) override;
    void OnDraw(CCDrawContext& ctx) override;

    uint8_t vertical = 0;
    int32_t thumbPosition = 0; // pixels from the end of the first button
    int32_t thumbTravel = 0;
    uint16_t position = 0; // how far the panel is scrolled, pixels

private:
    friend class CCScrollingPanel;
    int32_t ThumbLength() const;
    int32_t Length() const { return vertical ? rect.Height() : rect.Width(); }
    int32_t Along(const CCMouseMsg& msg) const { return vertical ? msg.y - rect.top : msg.x - rect.left; }

    CCScrollingPanel* m_panel;
    CCBitmap* m_first = nullptr;
    CCBitmap* m_second = nullptr;
    CCBitmap* m_thumb = nullptr;
    bool m_dragging = false;
    int32_t m_grab = 0; // where in the thumb the drag holds it
};

} // namespace toolkit
