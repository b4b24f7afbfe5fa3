#pragma once
// The tempo-map tab on its own, with the protocol objects it talks to, and
// the files its tests drop on it.
#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/tempomap/tests/SmfWriter.h"
#include "tempolor/ui/TempoSlotWidget.h"
#include "tempolor/ui/TempoWidget.h"
#include "tempolor/ui/tests/GuiTestSupport.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <array>

struct TabRig : ProtocolObjects {
    TempoWidget tab{dialogs};
    QTemporaryDir dir;

    TabRig() { tab.show(); }

    TempoSlotWidget* row(int number) { return tab.slotRow(number - 1); }
    QPushButton* button(const char* name) { return tab.findChild<QPushButton*>(QString::fromLatin1(name)); }
    int space() { return tab.findChild<QProgressBar*>(QStringLiteral("mProgressBar"))->value(); }
    QString path(const QString& name) { return dir.filePath(name); }

    // A MIDI file: 4/4 at 120 from tick 0, ending after `bars` bars (division 480).
    QString midi(const QString& name, uint32_t bars)
    {
        smf::Track t;
        t.timeSig(0, 4, 2).tempo(0, 500000).end(bars * 1920);
        const QString p = path(name);
        smf::save(p, smf::file(0, 480, {t}));
        return p;
    }
    // A backup file whose slot `slot` (0-based) holds `items` items.
    QString backup(const QString& name, int slot, size_t items, const QString& slotName = QString(), int flags = 0)
    {
        std::array<TempoSlot, 9> rows;
        std::vector<TempoMapItem> list;
        for (size_t i = 0; i < items; ++i)
            list.push_back(TempoMapItem::make(3, 2, 1 + i % 200, static_cast<uint16_t>(6000 + i)));
        rows[slot].setItems(list);
        rows[slot].setNameText(slotName);
        rows[slot].setFlags(flags);
        const TempoSlotModel* p[9];
        for (int i = 0; i < 9; ++i)
            p[i] = &rows[i];
        TempoMapImage image;
        image.encode(p);
        const QString file = path(name);
        image.saveToFile(file);
        return file;
    }
};
