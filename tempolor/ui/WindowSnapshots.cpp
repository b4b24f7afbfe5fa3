/*
 * Reports and pictures the main window's progress for demos and benchmarks, as chosen by two
 * environment variables read at construction. Show and expose events, tab changes and received
 * tempo maps each go to announce, which always leaves a trace mark but prints only when announcing
 * is on. Some of them also go to grabLater, which saves a delayed picture of the window into the
 * snapshot directory if one is set. Expose is caught on the platform window, which gets this
 * filter only after the widget's Show event.
 */
#include "tempolor/ui/WindowSnapshots.h"
#include "base/Trace.h"

#include "tempolor/common/Log.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/ui/FirmwareWidget.h"
#include "tempolor/ui/PulsaronSync.h"
#include "tempolor/ui/TempoPictureSnapshots.h"

#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace tempolor::ui {

using protocol::TransferInManager;

WindowSnapshots::WindowSnapshots(PulsaronSync* window) : QObject(window), m_window(window)
{
    m_dir = QString::fromLocal8Bit(qgetenv("TEMPOLOR_SNAPSHOT_DIR"));
    m_announce = qgetenv("TEMPOLOR_ANNOUNCE") == "1";
    // With neither variable set, no filter or connection is made, so the object stays idle.
    if (m_dir.isEmpty() && !m_announce)
        return;
    window->installEventFilter(this);
    if (!m_dir.isEmpty())
        new TempoPictureSnapshots(window, m_dir); // owned by the window
    connect(window, &PulsaronSync::tabShown, this, [this](QWidget* tab) {
        // Only the firmware tab gets a picture; any other tab is announced as the tempo-map one.
        const bool firmware = tab == static_cast<QWidget*>(m_window->firmwareTab());
        announce(firmware ? QStringLiteral("connected firmware") : QStringLiteral("connected tempo-map"));
        if (firmware)
            grabLater(QStringLiteral("tempolor-firmware.png"), 600);
    });
    // Queued, so the lambda runs later from this object's event loop instead of inside the
    // emitting call.
    if (TransferInManager* in = TransferInManager::instance())
        connect(
            in, &TransferInManager::sigTempoMapReceived, this,
            [this] {
                announce(QStringLiteral("tempo maps received"));
                grabLater(QStringLiteral("tempolor-tempo-map.png"), 600);
            },
            Qt::QueuedConnection);
}

bool WindowSnapshots::eventFilter(QObject* watched, QEvent* event)
{
    // The window's platform window exists once it is shown: its expose
    // event is where the window is painted and put on the screen.
    if (watched == m_window && event->type() == QEvent::Show && m_window->windowHandle())
        m_window->windowHandle()->installEventFilter(this);
    // m_shown limits the shown announcement and the offline check to the first exposure.
    if (watched == m_window->windowHandle() && event->type() == QEvent::Expose && !m_shown &&
        m_window->windowHandle()->isExposed()) {
        m_shown = true;
        // after the expose event has painted the window
        QTimer::singleShot(0, this, [this] {
            announce(QStringLiteral("shown"));
            QTimer::singleShot(1200, this, [this] {
                // The offline picture is taken only if no device connected within 1200 ms of the
                // window being shown.
                if (!m_window->isConnected())
                    grabLater(QStringLiteral("tempolor-offline.png"), 0);
            });
        });
    }
    // Returns false so every event still reaches the window as usual.
    return false;
}

void WindowSnapshots::announce(const QString& line)
{
    base::traceStartMark(qPrintable(line));
    if (!m_announce)
        return;
    std::printf("tempolor: %s\n", qPrintable(line));
    std::fflush(stdout);
}

void WindowSnapshots::grabLater(const QString& name, int delayMs)
{
    if (m_dir.isEmpty())
        return;
    QTimer::singleShot(delayMs, this, [this, name] {
        const QString path = QDir(m_dir).filePath(name);
        const bool ok = m_window->grab().save(path);
        std::fprintf(stderr, "tempolor: %s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    });
}

} // namespace tempolor::ui
