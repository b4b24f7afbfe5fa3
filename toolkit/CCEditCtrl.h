#pragma once
#include "toolkit/CCWindowServices.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

class CCPageManager;
class CCTextCtrl;

// The editor of a text field while it is being typed into: a one-line edit
// box of the window laid over the field. Enter commits and closes, Escape
// closes without committing, losing the focus commits and closes. A commit
// sends 525 TextEntered (param1 = id, data = the text) to the field; closing
// without a commit sends 526 EditEnded. One editor is open per page manager:
// opening another first commits and closes the open one.
class CCEditCtrl : public CCEditBoxClient {
public:
    // Opens an editor over `owner` reporting `reportId`; null when the field
    // is not in a tree with a window.
    static CCEditCtrl* Open(CCTextCtrl& owner, uint32_t reportId);
    // The editor open in `manager`, or null.
    static CCEditCtrl* Current(const CCPageManager* manager);
    // The field is going away: its editor closes without telling it.
    static void OwnerGone(const CCTextCtrl* owner);

    ~CCEditCtrl() override;
    CCEditCtrl(const CCEditCtrl&) = delete;
    CCEditCtrl& operator=(const CCEditCtrl&) = delete;

    void OnEditBoxEnd(CCEditBoxEnd how, const std::string& text) override;

    const CCTextCtrl* Owner() const { return m_owner; }
    uint32_t ReportId() const { return m_id; }

    // The text a commit of `typed` sends: control characters become spaces,
    // spaces are trimmed from both ends, at most 127 characters are kept.
    // Empty when nothing would be committed.
    static std::string CleanCommitText(std::string_view typed);

private:
    CCEditCtrl(CCTextCtrl& owner, CCPageManager& manager, uint32_t id);
    // Sends the commit once; false when nothing was committed.
    bool Commit(std::string_view typed);
    // Commits what the box holds (when the window can tell), then closes.
    void FinishAndClose();
    // Removes this editor from its manager's slot and deletes it.
    void Close();

    CCTextCtrl* m_owner;
    CCPageManager* m_manager;
    uint32_t m_id;
    bool m_finished = false;
};

} // namespace toolkit
