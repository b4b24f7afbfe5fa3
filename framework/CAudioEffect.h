#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace framework {

class CCEditor;
class CAudioEffect;

// Makes the program's editor for an effect.
using EditorFactory = std::function<std::unique_ptr<CCEditor>(CAudioEffect&)>;

// The object the host window creates: it owns the program's editor. Its
// live part is construction, the link to the editor and destruction; no
// host ever drives it otherwise.
class CAudioEffect {
public:
    static constexpr uint32_t kHasEditor = 1; // flags bit 0

    // Creates the editor; an exception from the factory passes on, and no
    // effect exists then.
    explicit CAudioEffect(const EditorFactory& makeEditor);
    // Deletes the editor (and with it what the editor owns).
    ~CAudioEffect();
    CAudioEffect(const CAudioEffect&) = delete;
    CAudioEffect& operator=(const CAudioEffect&) = delete;

    CCEditor* editor() const { return m_linked; }

    // Set by the editor's constructor, which clears and sets the has-editor flag.
    void linkEditor(CCEditor* editor);
    void clearEditorLink();

    uint32_t flags = 0;

private:
    CCEditor* m_linked = nullptr;
    std::unique_ptr<CCEditor> m_editor;
};

} // namespace framework
