/*
 * Implements one slot row as both a widget and the TempoSlotModel that image encoding reads and
 * writes. The row's state is m_items, m_nameText and the count-in and loop controls. Every change
 * of items or name goes through redraw, which renders the name field's picture and then calls
 * refreshPictures, so an open hover preview or tempo-map window follows the row. An event filter
 * on the name field turns tooltip requests into the preview and double-clicks into the window.
 * loadFile, reached from the Load button or a drop, hands parsing to loadSlotFile and then chooses
 * which signals to emit and whether to show the refusal box.
 */
#include "tempolor/ui/TempoSlotWidget.h"

#include "tempolor/common/Log.h"
#include "tempolor/tempomap/SlotFileLoader.h"
#include "tempolor/ui/Dialogs.h"
#include "tempolor/ui/DroppedFile.h"
#include "tempolor/ui/SlotNamePicture.h"
#include "tempolor/ui/TempoMapPreview.h"
#include "tempolor/ui/TempoMapView.h"
#include "tempolor/ui/TempoMapWindow.h"
#include "tempolor/ui/WidgetSizing.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace tempolor::ui {

using tempomap::TempoMapItem;

namespace {
// The name an empty row shows and is stored under.
const char* const kEmptyName = "empty";
} // namespace

TempoSlotWidget::TempoSlotWidget(Dialogs& dialogs, QWidget* parent) : QWidget(parent), m_dialogs(dialogs)
{
    QFont rowFont;
    rowFont.setFamilies({QStringLiteral("Trebuchet MS"), QStringLiteral("Liberation Sans")});
    rowFont.setPointSize(8);
    setFont(rowFont);
    resize(692, 43);
    // A fixed maximum height stops the row from growing when the tab is taller.
    setMaximumHeight(43);
    // Without this, dragEnterEvent and dropEvent are never delivered.
    setAcceptDrops(true);

    m_numberLabel = new QLabel(this);
    m_numberLabel->setObjectName(QStringLiteral("slotNumberLabel"));
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("slotNameLabel"));
    // The field has a fixed size because redraw renders the picture to exactly its contents rect.
    m_nameLabel->setFixedSize(kNameWidth, kNameHeight);
    m_nameLabel->setFrameShape(QFrame::Panel);
    m_nameLabel->setFrameShadow(QFrame::Sunken);
    // The name is drawn as a picture: screen readers get it as text.
    m_nameLabel->setAccessibleDescription(tr("Tempo map name"));
    auto* countInLabel = new QLabel(tr("Count in : "), this);
    m_countIn = new QSpinBox(this);
    m_countIn->setObjectName(QStringLiteral("mCountInSpinner"));
    // The spin box and the tick box are named as the labels beside them.
    m_countIn->setAccessibleName(tr("Count in"));
    countInLabel->setBuddy(m_countIn);
    // This range also bounds what setFlags can set, since the spin box clamps values outside it.
    m_countIn->setRange(0, 8);
    QFont spinFont = rowFont;
    spinFont.setPointSize(10);
    m_countIn->setFont(spinFont);
    auto* loopLabel = new QLabel(tr("Loop :  "), this);
    m_loop = new QCheckBox(this);
    m_loop->setObjectName(QStringLiteral("mLoopBtn"));
    m_loop->setAccessibleName(tr("Loop"));
    loopLabel->setBuddy(m_loop);
    m_loadButton = new QPushButton(tr("Load"), this);
    m_loadButton->setObjectName(QStringLiteral("mLoadButton"));
    m_deleteButton = new QPushButton(tr("Delete"), this);
    m_deleteButton->setObjectName(QStringLiteral("mDeleteButton"));
    fitButton(m_loadButton);
    fitButton(m_deleteButton);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    layout->addWidget(m_numberLabel);
    layout->addWidget(m_nameLabel);
    layout->addSpacing(4);
    layout->addWidget(countInLabel);
    layout->addWidget(m_countIn);
    layout->addSpacing(4);
    layout->addWidget(loopLabel);
    layout->addWidget(m_loop);
    layout->addStretch(1);
    layout->addWidget(m_loadButton);
    layout->addWidget(m_deleteButton);

    connect(m_loadButton, &QPushButton::clicked, this, &TempoSlotWidget::loadButtonClicked);
    connect(m_deleteButton, &QPushButton::clicked, this, &TempoSlotWidget::deleteButtonClicked);
    // Count-in and loop are part of the picture input, so changing either redraws an open preview
    // and window.
    connect(m_countIn, &QSpinBox::valueChanged, this, &TempoSlotWidget::refreshPictures);
    connect(m_loop, &QCheckBox::toggled, this, &TempoSlotWidget::refreshPictures);
    // The filter sends the name field's tooltip, double-click, leave, press and hide events to
    // eventFilter.
    m_nameLabel->installEventFilter(this);

    // The row starts as slot 0 and empty; with no items yet, redraw stores the name "empty".
    setSlotIndex(0);
    redraw(QString());
}

void TempoSlotWidget::setSlotIndex(int index)
{
    m_index = static_cast<BYTEu>(index);
    m_numberLabel->setText(tr("Slot %1:").arg(index + 1));
    // The row, and with it its controls, is known by its slot.
    setAccessibleName(tr("Slot %1").arg(index + 1));
}

bool TempoSlotWidget::loop() const
{
    return m_loop->isChecked();
}
int TempoSlotWidget::countIn() const
{
    return m_countIn->value();
}

void TempoSlotWidget::setFlags(int flags)
{
    // Bit 7 is loop and the low seven bits are the count-in: 0x83 gives loop on with a 3-bar
    // count-in.
    m_loop->setChecked((flags & 0x80) != 0);
    m_countIn->setValue(flags & 0x7F); // the spin box keeps it within 0-8
}

void TempoSlotWidget::setItems(const std::vector<TempoMapItem>& items)
{
    m_items = items;
    m_filled = !m_items.empty();
    // Redrawing with the stored name keeps that name across an items change, unless the new items
    // are empty.
    redraw(m_nameText);
}

void TempoSlotWidget::setNameText(const QString& name)
{
    redraw(name);
}

void TempoSlotWidget::redraw(const QString& name)
{
    // Without items the stored name is forced to "empty" whatever was passed, while the field
    // shows the translated word.
    m_nameText = m_items.empty() ? QString::fromLatin1(kEmptyName) : name;
    const QString shown = m_items.empty() ? tr("empty") : m_nameText;
    const QSize size = m_nameLabel->contentsRect().size();
    // The text is elided to 6 pixels less than the contents width, leaving a margin inside the
    // frame; shownName returns this elided text.
    m_shownName = m_nameLabel->fontMetrics().elidedText(shown, Qt::ElideRight, size.width() - 6);
    // The picture is rendered at the label's device pixel ratio so it stays sharp on scaled
    // screens.
    m_nameLabel->setPixmap(renderSlotPicture(size, m_items.size(), m_shownName, m_filled, m_nameLabel->font(),
                                             m_nameLabel->devicePixelRatioF()));
    m_nameLabel->setAccessibleName(shown);
    refreshPictures();
}

tempomap::TempoMapPlotInput TempoSlotWidget::pictureInput() const
{
    tempomap::TempoMapPlotInput input;
    input.items = m_items;
    input.countIn = countIn();
    input.loop = loop();
    // The title is the stored name, so an empty row would be titled "empty".
    input.title = m_nameText.toStdString();
    return input;
}

void TempoSlotWidget::refreshPictures()
{
    // Only pictures that are showing are updated; a hidden preview gets fresh input from showAt
    // when it is shown again.
    if (m_preview && m_preview->isVisible()) {
        if (m_items.empty())
            m_preview->hide();
        else
            m_preview->view()->setInput(pictureInput());
    }
    // m_window is a QPointer, so once the window deletes itself on close it reads as null here.
    if (m_window && m_window->isVisible()) {
        if (m_items.empty())
            m_window->close();
        else
            m_window->showSlot(m_index, pictureInput());
    }
}

TempoMapWindow* TempoSlotWidget::tempoMapWindow() const
{
    return m_window;
}

void TempoSlotWidget::openTempoMapWindow()
{
    if (m_items.empty())
        return;
    // The hover preview is hidden so it does not stay over the window.
    if (m_preview)
        m_preview->hide();
    if (!m_window) {
        // The window is created once, with this row as parent; WA_DeleteOnClose deletes it on
        // close, and the QPointer then lets the next call create a new one.
        m_window = new TempoMapWindow(this);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_window->showSlot(m_index, pictureInput());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool TempoSlotWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_nameLabel)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // The tooltip event is consumed in both cases, so the label never shows a tooltip of its own.
    case QEvent::ToolTip:
        // An empty row shows no picture and no tooltip.
        if (!m_items.empty()) {
            // The preview is created on the first hover and kept for later ones.
            if (!m_preview)
                m_preview = new TempoMapPreview(this);
            m_preview->showAt(static_cast<QHelpEvent*>(event)->globalPos(), pictureInput());
        }
        return true;
    case QEvent::MouseButtonDblClick:
        openTempoMapWindow();
        return true;
    case QEvent::Leave:
    // Leaving, pressing on or hiding the field hides the preview, and these events still go on to
    // the label.
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        if (m_preview)
            m_preview->hide();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TempoSlotWidget::clearSlot()
{
    m_items.clear();
    m_filled = false;
    redraw(QString());
    // The tab listens to this signal to update its space bar, buttons and summary.
    emit sigTempoMapLoaded(m_index);
}

void TempoSlotWidget::loadButtonClicked(bool)
{
    const QString path = m_dialogs.openFileName(this, tr("Open MIDI File"), tr("MIDI Files (*.mid);;All files (*.*)"));
    // A cancelled dialog gives an empty path, which loadFile ignores.
    loadFile(path);
}

void TempoSlotWidget::deleteButtonClicked(bool)
{
    clearSlot();
    // Delete also resets count-in and loop, which clearSlot leaves alone.
    setFlags(0);
}

void TempoSlotWidget::loadFile(QString path)
{
    if (path.isEmpty())
        return;
    // The row itself is passed as the TempoSlotModel the loader works on.
    const tempomap::SlotLoadResult result = tempomap::loadSlotFile(path, *this);
    bool refused = false;
    switch (result.kind) {
    // Only a MIDI import sets the file path, the filled flag and the new name here.
    case tempomap::SlotLoadResult::MidiImported:
        m_midiPath = path;
        m_filled = true;
        redraw(result.name);
        break;
    case tempomap::SlotLoadResult::MidiWithoutTempoMap:
        m_midiPath = path;
        TLOG << "no tempo map in " << path << ": " << result.reason;
        refused = true; // the row keeps what it had
        break;
    // Nothing is redrawn here for a backup; the row is refused only when no entry was found.
    case tempomap::SlotLoadResult::BackupLoaded:
        refused = !result.entryFound; // a damaged backup or one without items
        break;
    case tempomap::SlotLoadResult::NotATempoMap:
        refused = true;
        break;
    }
    // The loader decides whether sigTempoMapLoaded fires, separately from whether the file is
    // refused.
    if (result.emitLoaded)
        emit sigTempoMapLoaded(m_index);
    // sigFileLoaded fires only when the row was filled, and it makes the tab show this row's
    // summary.
    if (result.kind == tempomap::SlotLoadResult::MidiImported ||
        (result.kind == tempomap::SlotLoadResult::BackupLoaded && result.entryFound))
        emit sigFileLoaded(m_index);
    // The refusal box comes after the signals, so the connected slots have already run when it
    // appears.
    if (refused)
        refuse();
}

void TempoSlotWidget::refuse()
{
    m_dialogs.information(tr("Vireloscan HD"), tr("The file does not contain a tempo map"));
}

void TempoSlotWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (offersFile(event->mimeData()))
        event->acceptProposedAction();
}

void TempoSlotWidget::dropEvent(QDropEvent* event)
{
    // Only the one path lastLocalPath gives is loaded; an empty path leaves the drop unaccepted.
    const QString path = lastLocalPath(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    loadFile(path);
}

} // namespace tempolor::ui
