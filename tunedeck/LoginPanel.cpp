/*
 * Builds the sign-in panel over the page, centred by the size of its background bitmap, with
 * fields filled from stored credentials, and reads the fields back for the caller. Text is read
 * through a buffer of the credential length, and the e-mail hint reads back as an empty user name.
 * CBackPage's BuildLoginPanel is defined here and reads the stored credentials from the editor's
 * settings each time it builds a panel.
 */
#include "tunedeck/LoginPanel.h"

#include "online/StoredCredentials.h"
#include "toolkit/CCBitmap.h"
#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCTextCtrl.h"
#include "toolkit/CCToolkit.h"
#include "tunedeck/CBackPage.h"
#include "tunedeck/TunedeckEditor.h"

namespace tunedeck {

using namespace toolkit;

namespace {

// The panel's top-left corner: centred, rounded towards zero.
CCPoint centredCorner(int32_t pageWidth, int32_t pageHeight)
{
    // These sizes are used when the bitmap cannot be had. On a 700 x 400 page the corner is ((700
    // - 509) / 2, (400 - 206) / 2) = (95, 97). The bitmap is released once its size is read.
    int32_t width = 509, height = 206;
    if (CCBitmapCache* cache = GetBitmapCache()) {
        if (CCBitmap* bitmap = cache->GetBitmap(CLoginPanel::kBackground, true)) {
            width = bitmap->width;
            height = bitmap->height;
            cache->Release(bitmap);
        }
    }
    return {(pageWidth - width) / 2, (pageHeight - height) / 2};
}

std::string fieldText(const CCTextCtrl* field)
{
    if (!field)
        return {};
    // Room for kMaxLength characters and a terminator, zeroed first so the result is terminated
    // even if nothing is copied.
    char buffer[CLoginPanel::kMaxLength + 1] = {};
    CopyText(field->Text(), buffer, sizeof buffer);
    return buffer;
}

CCOnOffButton* labelledButton(CLoginPanel& panel, int32_t id, CCPoint at, uint32_t strip, int32_t mode,
                              const char* label)
{
    auto* button = new CCOnOffButton(id, at, strip, 2, mode);
    button->accessibleName = label;
    // The label drawn under the button counts as the button.
    button->SetHitMargins(0, 0, 0, 16);
    panel.AddChild(button);
    button->Sync();
    return button;
}

} // namespace

CLoginPanel::CLoginPanel(int32_t pageWidth, int32_t pageHeight, const CCFontSpec& textFont,
                         const online::Credentials& stored)
    : CCModalPanel(centredCorner(pageWidth, pageHeight), kBackground, 1)
{
    // Set when either stored value is non-empty; it turns the remember switch on at the end.
    bool remembered = false;
    // The labels are drawn in the background; readers get them as names.
    accessibleName = "Login";
    auto field = [&](int32_t id, const CCRect& r, const char* label) {
        auto* f = new CCTextCtrl(id, r, kFieldBackground);
        f->accessibleName = label;
        f->SetMaxLength(kMaxLength);
        f->SetRightCap(7);
        f->alignment = kTextLeft;
        f->SetFontFrom(textFont, "Arial");
        AddChild(f);
        return f;
    };
    emailField = field(kEmailId, {185, 77, 385, 93}, "email");
    if (!stored.username.empty()) {
        emailField->SetText(stored.username, false);
        remembered = true;
    } else {
        // With no stored name the field shows the hint, which UserName turns back into an empty
        // name.
        emailField->SetText(kEmailHint, false);
    }
    passwordField = field(kPasswordId, {185, 109, 385, 125}, "password");
    passwordField->SetPassword(true);
    if (!stored.password.empty()) {
        passwordField->SetText(stored.password, false);
        remembered = true;
    }
    okButton = labelledButton(*this, kOkId, {200, 142}, 165, kModeClick, "ok");
    cancelButton = labelledButton(*this, kCancelId, {300, 142}, 166, kModeClick, "cancel");
    rememberSwitch = labelledButton(*this, kRememberId, {420, 152}, 5000, kModeToggle, "remember login");
    cancelControl = cancelButton;
    if (remembered)
        rememberSwitch->SetValueIfChanged(1.0f, true, true);
}

std::string CLoginPanel::UserName() const
{
    std::string name = fieldText(emailField);
    // Text equal to the hint, whether it was left there or typed, counts as no name.
    return name == kEmailHint ? std::string() : name;
}

std::string CLoginPanel::Password() const
{
    return fieldText(passwordField);
}

bool CLoginPanel::Remember() const
{
    // Any non-zero switch value counts as on.
    return rememberSwitch && rememberSwitch->GetValue() != 0;
}

CLoginPanel* CBackPage::BuildLoginPanel()
{
    return new CLoginPanel(rect.Width(), rect.Height(), textFont, online::readStoredCredentials(m_editor.settings()));
}

} // namespace tunedeck
