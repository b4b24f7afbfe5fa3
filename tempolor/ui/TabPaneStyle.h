#pragma once
// The tab widget's pane and the place of its tab bar, drawn by a style of
// the tab widget's own rather than a style sheet: everything under a style
// sheet is polished by it, and the pages' many widgets then cost about a
// megabyte of memory and milliseconds at each first show. The tabs
// themselves keep their style sheet, set on the tab bar alone.
#include <QProxyStyle>

namespace tempolor::ui {

class TabPaneStyle : public QProxyStyle {
public:
    TabPaneStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
};

} // namespace tempolor::ui
