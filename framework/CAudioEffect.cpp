/*
 * Keeps the editor the factory makes for as long as the effect lives, while the editor sets and
 * clears its link and the flag bit itself.
 */
#include "framework/CAudioEffect.h"

#include "framework/CCEditor.h"

namespace framework {

CAudioEffect::CAudioEffect(const EditorFactory& makeEditor)
{
    if (makeEditor)
        m_editor = makeEditor(*this);
}

CAudioEffect::~CAudioEffect()
{
    // The editor goes here, so the clearEditorLink call in its destructor runs on the effect it
    // belongs to.
    m_editor.reset();
}

void CAudioEffect::linkEditor(CCEditor* editor)
{
    m_linked = editor;
    flags |= kHasEditor;
}

void CAudioEffect::clearEditorLink()
{
    m_linked = nullptr;
    flags &= ~kHasEditor;
}

} // namespace framework
