// The tab pane drawn in code looks exactly as the style sheet that used to
// draw it: a tab widget with the pane style and the tab bar's sheet is
// compared pixel for pixel with one under the whole sheet, with and
// without a tab, at scale 1 and 2.
#include "tempolor/ui/TabPaneStyle.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

using tempolor::ui::TabPaneStyle;

namespace {

// The pane's look as a style sheet wrote it.
const char* const kPaneSheet = "QTabWidget::pane { border: 1px solid rgba(32, 32, 32, 96);"
                               " background: rgba(255, 255, 255, 188); }"
                               "QTabWidget::tab-bar { left: 5px; }";

// A page that draws the same under any style: where it lands is compared.
class SolidPage : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 120, 200));
        p.fillRect(rect().adjusted(3, 3, -3, -3), QColor(250, 220, 60));
    }
};

QString tabSheet()
{
    QFile f(QStringLiteral(":/PulsaronSync/Resources/viewstyle.qss"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A coloured host, so that the pane's translucency shows, with a tab widget.
struct Host {
    QWidget window;
    QTabWidget* tabs = nullptr;
    explicit Host(bool inCode, bool withTab)
    {
        window.setFixedSize(540, 400);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(180, 200, 170));
        window.setPalette(palette);
        auto* layout = new QVBoxLayout(&window);
        tabs = new QTabWidget(&window);
        layout->addWidget(tabs);
        if (inCode) {
            auto* style = new TabPaneStyle;
            style->setParent(tabs);
            tabs->setStyle(style);
            tabs->tabBar()->setStyleSheet(tabSheet());
        } else {
            window.setStyleSheet(QString::fromLatin1(kPaneSheet) + tabSheet());
        }
        if (withTab)
            tabs->addTab(new SolidPage, QStringLiteral("Firmware Loader"));
        window.show();
    }
    QImage picture(qreal scale)
    {
        QPixmap pixmap(window.size() * scale);
        pixmap.setDevicePixelRatio(scale);
        window.render(&pixmap);
        return pixmap.toImage();
    }
};

} // namespace

class WindowLookTests : public QObject {
    Q_OBJECT
private slots:
    void paneAsTheStyleSheetDrewIt_data()
    {
        QTest::addColumn<bool>("withTab");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("a tab, scale 1") << true << 1.0;
        QTest::newRow("a tab, scale 2") << true << 2.0;
        QTest::newRow("no tab, scale 1") << false << 1.0;
        QTest::newRow("no tab, scale 2") << false << 2.0;
    }

    void paneAsTheStyleSheetDrewIt()
    {
        QFETCH(bool, withTab);
        QFETCH(qreal, scale);
        QVERIFY(!tabSheet().isEmpty());
        Host sheet(false, withTab);
        Host code(true, withTab);
        QVERIFY(QTest::qWaitForWindowExposed(&sheet.window));
        QVERIFY(QTest::qWaitForWindowExposed(&code.window));
        const QImage expected = sheet.picture(scale);
        const QImage actual = code.picture(scale);
        QCOMPARE(actual.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                differing += actual.pixel(x, y) != expected.pixel(x, y);
        QCOMPARE(differing, 0);
    }
};

QTEST_MAIN(WindowLookTests)
#include "WindowLookTests.moc"
