#pragma once
#include "online/StoredCredentials.h"
#include "toolkit/CCPanel.h"

#include <string>

namespace toolkit {
class CCOnOffButton;
class CCTextCtrl;
struct CCFontSpec;
} // namespace toolkit

namespace online {
struct Credentials;
}

namespace tunedeck {

// The sign-in panel: e-mail address and password fields, "remember login",
// ok and cancel. A click outside closes it; presses inside stay inside.
class CLoginPanel : public toolkit::CCModalPanel {
public:
    static constexpr uint32_t kBackground = 302;
    static constexpr uint32_t kFieldBackground = 303;
    static constexpr int32_t kEmailId = 124;
    static constexpr int32_t kPasswordId = 125;
    static constexpr int32_t kOkId = 144;
    static constexpr int32_t kCancelId = 145;
    static constexpr int32_t kRememberId = 146;
    static constexpr int kMaxLength = static_cast<int>(online::kMaxCredentialLength);
    static constexpr const char* kEmailHint = "your email address";

    // Centred on a page of `pageWidth` x `pageHeight`; the fields show the
    // stored credentials (or the hint) and "remember" is on when there are
    // any.
    CLoginPanel(int32_t pageWidth, int32_t pageHeight, const toolkit::CCFontSpec& textFont,
                const online::Credentials& stored);

    // What the fields hold: at most 60 characters each. The hint is not a
    // user name: a field still showing it gives an empty one.
    std::string UserName() const;
    std::string Password() const;
    bool Remember() const;

    toolkit::CCTextCtrl* emailField = nullptr;
    toolkit::CCTextCtrl* passwordField = nullptr;
    toolkit::CCOnOffButton* okButton = nullptr;
    toolkit::CCOnOffButton* cancelButton = nullptr;
    toolkit::CCOnOffButton* rememberSwitch = nullptr;
};

} // namespace tunedeck
