/*
 * Runs the in-place text editor of a text field, at most one open per page manager, kept in a
 * static table that owns it. Open commits and closes any editor the manager already has. It then
 * registers the new one and asks the platform to open an edit box over the field. When the box
 * ends, the text is cleaned and sent to the field unless Escape was used, and the editor closes.
 * Its destructor closes the platform box and, when nothing was committed, tells the field that
 * editing ended.
 */
#include "toolkit/CCEditCtrl.h"

#include "toolkit/CCGlyphSet.h"
#include "toolkit/CCMsg.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCTextCtrl.h"

#include <algorithm>
#include <map>
#include <memory>

namespace toolkit {

namespace {

// The open editor of each page manager.
std::map<const CCPageManager*, std::unique_ptr<CCEditCtrl>>& OpenEditors()
{
    static std::map<const CCPageManager*, std::unique_ptr<CCEditCtrl>> editors;
    return editors;
}

// The box holds at most this many bytes of what was typed.
constexpr size_t kBoxBytes = 128;

} // namespace

CCEditCtrl::CCEditCtrl(CCTextCtrl& owner, CCPageManager& manager, uint32_t id)
    : m_owner(&owner), m_manager(&manager), m_id(id)
{}

CCEditCtrl* CCEditCtrl::Open(CCTextCtrl& owner, uint32_t reportId)
{
    CCPageManager* manager = owner.GetManager();
    // Without a manager or a window no editor opens and null is returned.
    if (!manager || !manager->Window())
        return nullptr;
    if (CCEditCtrl* previous = Current(manager))
        previous->FinishAndClose();

    auto editor = std::unique_ptr<CCEditCtrl>(new CCEditCtrl(owner, *manager, reportId));
    CCEditCtrl* raw = editor.get();
    // Registered before the box opens, so Current(manager) already finds it during OpenEditBox.
    OpenEditors()[manager] = std::move(editor);

    CCEditBoxPlacement placement;
    placement.rect = owner.rect;
    const std::string_view text = owner.Text();
    // The box starts with at most kMaxTypedChars code points of the field's text.
    placement.text.assign(text.substr(0, CodePointPrefix(text, CCTextCtrl::kMaxTypedChars)));
    placement.maxLength = std::min<int>(owner.maxLength, CCTextCtrl::kMaxTypedChars);
    placement.password = owner.password != 0;
    // The box is right-aligned or centred like the field, else left-aligned.
    placement.alignment = owner.alignment == 1 ? 1 : (owner.alignment == 2 || owner.alignment == 3) ? 2 : 0;
    placement.style = CCTextStyle{"Arial", 10, false, false};
    manager->Services().OpenEditBox(placement, raw);
    return raw;
}

CCEditCtrl* CCEditCtrl::Current(const CCPageManager* manager)
{
    auto& editors = OpenEditors();
    auto it = editors.find(manager);
    return it == editors.end() ? nullptr : it->second.get();
}

void CCEditCtrl::OwnerGone(const CCTextCtrl* owner)
{
    auto& editors = OpenEditors();
    for (auto it = editors.begin(); it != editors.end(); ++it)
        if (it->second->m_owner == owner) {
            // Cleared first so that the destructor sends nothing to the field that is going away.
            it->second->m_owner = nullptr;
            it->second->Close();
            return;
        }
}

CCEditCtrl::~CCEditCtrl()
{
    m_manager->Services().CloseEditBox();
    // The ended message is sent only when no text was committed.
    if (!m_finished && m_owner) {
        CCMsg ended(kMsgEditEnded, static_cast<int32_t>(m_id));
        m_owner->HandleMessage(ended);
    }
}

std::string CCEditCtrl::CleanCommitText(std::string_view typed)
{
    // At most 128 bytes are kept; control characters then become spaces and the ends are trimmed,
    // e.g. a tab, "ab c" and a newline give "ab c".
    typed = typed.substr(0, std::min(typed.size(), kBoxBytes));
    std::string clean(typed);
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    const size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const size_t last = clean.find_last_not_of(' ');
    clean = clean.substr(first, last - first + 1);
    clean.resize(CodePointPrefix(clean, CCTextCtrl::kMaxTypedChars));
    return clean;
}

bool CCEditCtrl::Commit(std::string_view typed)
{
    if (m_finished || !m_owner)
        return false;
    const std::string text = CleanCommitText(typed);
    // Blank or all-control input commits nothing, so the editor stays unfinished and its
    // destructor reports the edit as ended.
    if (text.empty())
        return false;
    // Marked before the message goes out, so a Commit reached from its handling does nothing.
    m_finished = true;
    CCMsg entered(kMsgTextEntered, static_cast<int32_t>(m_id));
    // The pointer is only valid while HandleMessage runs.
    entered.data = text.c_str();
    m_owner->HandleMessage(entered);
    return true;
}

void CCEditCtrl::FinishAndClose()
{
    std::string typed;
    if (m_manager->Services().EditBoxText(typed))
        Commit(typed);
    Close();
}

void CCEditCtrl::Close()
{
    auto& editors = OpenEditors();
    auto it = editors.find(m_manager);
    if (it == editors.end() || it->second.get() != this)
        return;
    // Out of the table first: what the destructor sends may open a new editor.
    std::unique_ptr<CCEditCtrl> self = std::move(it->second);
    editors.erase(it);
    self.reset(); // deletes this
}

void CCEditCtrl::OnEditBoxEnd(CCEditBoxEnd how, const std::string& text)
{
    CCPageManager* manager = m_manager;
    // The manager is held locally because Close deletes this editor before EndBatch.
    CCPageLock lock(*manager);
    // Everything the end of the edit redraws is presented at once.
    manager->BeginBatch();
    if (how != CCEditBoxEnd::Escape)
        Commit(text);
    Close();
    manager->EndBatch();
}

} // namespace toolkit
