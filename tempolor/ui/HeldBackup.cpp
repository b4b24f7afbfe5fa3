#include "tempolor/ui/HeldBackup.h"

#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/ui/Dialogs.h"
#include "tempolor/ui/TempoWidget.h"

#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

namespace tempolor::ui {

HeldBackup::HeldBackup(QMainWindow& window, Dialogs& dialogs) : QObject(&window), m_window(window), m_dialogs(dialogs)
{
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &HeldBackup::hideStatus);
}

HeldBackup::~HeldBackup() = default;

bool HeldBackup::hold(const QString& path)
{
    auto image = std::make_unique<tempomap::TempoMapImage>();
    image->loadFromFile(path);
    if (!image->hasData()) {
        const QString why =
            QFileInfo::exists(path) ? tr("The file does not contain a tempo map") : tr("The file does not exist");
        m_dialogs.information(tr("Vireloscan HD"), QStringLiteral("%1\n%2").arg(path, why));
        return false;
    }
    m_image = std::move(image);
    m_name = QFileInfo(path).fileName();
    say(tr("The tempo-map backup \"%1\" will be loaded when the metronome is connected.").arg(m_name));
    loadWhenReady();
    return true;
}

QString HeldBackup::statusText() const
{
    return m_status && !m_window.statusBar()->isHidden() ? m_status->text() : QString();
}

void HeldBackup::connectionChanged(bool connected)
{
    // Each connection shows its tab and reads the firmware again.
    m_tab = nullptr;
    m_firmwareKnown = false;
    if (!connected && m_image)
        say(tr("The tempo-map backup \"%1\" will be loaded when the metronome is connected.").arg(m_name));
}

void HeldBackup::tempoTabShown(TempoWidget* tab)
{
    m_tab = tab;
    loadWhenReady();
}

void HeldBackup::firmwareKnown(bool old)
{
    m_firmwareKnown = true;
    m_oldFirmware = old;
    loadWhenReady();
}

void HeldBackup::loadWhenReady()
{
    if (!m_image || !m_tab || !m_firmwareKnown)
        return;
    const std::unique_ptr<tempomap::TempoMapImage> image = std::move(m_image);
    if (m_oldFirmware) {
        // The tab's Load is off for such firmware: the maps are not put
        // where they could never be sent.
        say(tr("The tempo-map backup \"%1\" was not loaded: the metronome's firmware is too old for it. "
               "Update the firmware, then load the backup with \"Load File\".")
                .arg(m_name));
        return;
    }
    m_tab->loadBackup(*image);
    say(tr("The tempo-map backup \"%1\" is loaded into the tempo maps; \"Sync\" sends it to the metronome.")
            .arg(m_name));
    m_hideTimer->start(kOutcomeShownMs);
}

void HeldBackup::say(const QString& text)
{
    m_hideTimer->stop();
    QStatusBar* bar = m_window.statusBar();
    if (!m_status) {
        // The window makes its bar here, the first time: hidden until it
        // is shown below with the window grown by its height.
        bar->hide();
        m_status = new QLabel(bar);
        m_status->setObjectName(QStringLiteral("heldBackupStatus"));
        m_status->setWordWrap(true);
        bar->addWidget(m_status, 1);
    }
    m_status->setText(text);
    if (bar->isHidden()) {
        // The window has a fixed size: it grows by the bar rather than
        // squeezing the tab.
        m_heightWithout = m_window.height();
        bar->show();
        m_window.setFixedHeight(m_heightWithout + bar->sizeHint().height());
    }
}

void HeldBackup::hideStatus()
{
    QStatusBar* bar = m_window.statusBar();
    if (bar->isHidden())
        return;
    bar->hide();
    m_window.setFixedHeight(m_heightWithout);
}

} // namespace tempolor::ui
