#pragma once
// What the tempo-map image and the import need of one slot row. The
// window's TempoSlotWidget implements it;
// TempoSlot is the plain one used by the command-line tool and the tests.
#include "tempolor/tempomap/TempoMapItem.h"

#include <QString>
#include <vector>

namespace tempolor::tempomap {

class TempoSlotModel {
public:
    virtual ~TempoSlotModel() = default;

    virtual std::vector<TempoMapItem> items() const = 0;
    virtual void setItems(const std::vector<TempoMapItem>& items) = 0;
    virtual QString nameText() const = 0;
    virtual void setNameText(const QString& name) = 0;
    virtual bool loop() const = 0;
    virtual int countIn() const = 0;
    // Loop switch = bit 7, count-in = bits 6-0.
    virtual void setFlags(int flags) = 0;
};

class TempoSlot : public TempoSlotModel {
public:
    std::vector<TempoMapItem> items() const override { return m_items; }
    void setItems(const std::vector<TempoMapItem>& items) override { m_items = items; }
    QString nameText() const override { return m_name; }
    void setNameText(const QString& name) override { m_name = name; }
    bool loop() const override { return m_loop; }
    int countIn() const override { return m_countIn; }
    void setFlags(int flags) override
    {
        m_loop = (flags & 0x80) != 0;
        m_countIn = flags & 0x7F;
    }
    void setLoop(bool on) { m_loop = on; }
    void setCountIn(int bars) { m_countIn = bars; }

private:
    std::vector<TempoMapItem> m_items;
    QString m_name;
    bool m_loop = false;
    int m_countIn = 0;
};

} // namespace tempolor::tempomap
