#include "tempolor/ui/TabPaneStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace tempolor::ui {

namespace {
// A white veil over the backdrop, edged by a faint line.
const QColor kPaneFill(255, 255, 255, 188);
const QColor kPaneEdge(32, 32, 32, 96);
constexpr int kPaneEdgeWidth = 1;
// The tab bar starts this far in from the pane's left edge.
constexpr int kTabBarIndent = 5;
} // namespace

TabPaneStyle::TabPaneStyle() : QProxyStyle(nullptr) {}

void TabPaneStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (element != PE_FrameTabWidget) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Each edge is laid whole over the veil, so the corners, where two
    // edges cross, come out darker, as a style sheet's border draws them.
    const QRect r = option->rect;
    painter->fillRect(r, kPaneFill);
    painter->fillRect(QRect(r.left(), r.top(), r.width(), kPaneEdgeWidth), kPaneEdge);
    painter->fillRect(QRect(r.left(), r.bottom() - kPaneEdgeWidth + 1, r.width(), kPaneEdgeWidth), kPaneEdge);
    painter->fillRect(QRect(r.left(), r.top(), kPaneEdgeWidth, r.height()), kPaneEdge);
    painter->fillRect(QRect(r.right() - kPaneEdgeWidth + 1, r.top(), kPaneEdgeWidth, r.height()), kPaneEdge);
}

QRect TabPaneStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    const QRect r = QProxyStyle::subElementRect(element, option, widget);
    switch (element) {
    case SE_TabWidgetTabBar:
        return r.translated(kTabBarIndent, 0);
    case SE_TabWidgetTabPane: {
        // The pane starts below the tab bar, where the base style lets the
        // two overlap; without a tab it starts at the top.
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        if (!frame || frame->tabBarSize.isEmpty())
            return r;
        return r.adjusted(0, baseStyle()->pixelMetric(PM_TabBarBaseOverlap, option, widget), 0, 0);
    }
    case SE_TabWidgetTabContents:
        // Inside the pane's one-pixel edge.
        return r.adjusted(-1, 1, 1, 1);
    default:
        return r;
    }
}

} // namespace tempolor::ui
