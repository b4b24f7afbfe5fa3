#pragma once
#include "toolkit/CCFont.h"
#include "toolkit/CCPanel.h"
#include "toolkit/CCScrolling.h"
#include "toolkit/CCTextCtrl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

class CCOnOffButton;
class CCScrollingTable;

// One row of a scrolling table: its key (the row's number) and its cells.
class CCTableRowContainer : public CCPanel {
public:
    CCTableRowContainer(int16_t key, const CCRect& rect);
    void OnDraw(CCDrawContext& ctx) override;

    // The row's tick box, or null.
    CCOnOffButton* TickBox() const;

    int16_t key = 0;
    uint8_t selected = 0;
};

// A text cell of a table row.
class CCListBoxItem : public CCTextCtrl {
public:
    CCListBoxItem(CCScrollingTable& table, int column, const CCRect& rect, bool editable);

    CCScrollingTable* table;
    int column;
    uint8_t selected = 0;
};

// A scrolling list of rows of text cells, each row optionally with a tick
// box. A tick box's or cell's 514 is passed on to the table's listener (or
// up its parents). Rows are found by their key.
class CCScrollingTable : public CCScrollingContainer {
public:
    static constexpr int32_t kTableId = 1;

    explicit CCScrollingTable(const CCRect& rect);

    void SetRowFont(const CCFontSpec& description) { rowFont = description; }
    // One width per column; other counts split the table in thirds.
    void SetColumnWidths(const std::vector<int32_t>& widths) { columnWidths = widths; }
    void SetColumnCount(int16_t count) { columnCount = count; }
    // Tick boxes of later rows: id 2 x baseId, `frameCount` frames of the
    // strip, at `position` in the row, in `mode`.
    void SetTickBoxes(int32_t baseId, uint32_t stripId, int frameCount, CCPoint position, int32_t mode);
    // Adds a row below the others and answers its key. Bit i of
    // `editableColumns` makes cell i editable; `notifyCells` sends 534 for
    // each cell up the parents.
    int16_t AddRow(const std::vector<std::string>& texts, uint32_t editableColumns = 0, bool notifyCells = false,
                   bool withTickBox = true);
    void Clear();

    // A key that is not in the table answers 0 / false and changes nothing.
    int32_t RowTicked(int16_t key) const;
    bool RowEnabled(int16_t key) const;
    void SetRowEnabled(int16_t key, bool enabled);
    void SetRowFont(int16_t key, const CCFontSpec& description, const char* face);
    void SelectRow(int16_t key);
    // Asks "Are you sure you want to delete ?" and removes the selected row
    // on Yes; the rows below move up.
    void DeleteSelectedRow();

    CCTableRowContainer* Row(int16_t key) const;
    int RowCount() const;

    bool HandleMouse(CCMouseMsg& msg) override;
    bool OnMessage(CCMsg& msg) override;

    int16_t rowHeight = 16;
    int16_t columnCount = 2;
    std::vector<int32_t> columnWidths;
    int16_t selectedKey = -1;
    // Whether the Delete key removes the selected row (after asking).
    uint8_t rowsDeletable = 1;
    struct TickBoxes {
        int32_t baseId = 0;
        uint32_t stripId = 0;
        int frameCount = 2;
        CCPoint position;
        int32_t mode = 1;
        int32_t width = 0; // one frame
        int32_t height = 0;
    } tickBoxes;
    CCFontSpec rowFont;
    CCColour textColour = kDefaultTextColour;
    int32_t firstRowTop = 0;

private:
    CCTableRowContainer* LastRow() const;
};

} // namespace toolkit
