#pragma once

#include "online/IdentityLabels.h"
#include "online/UpdateRecords.h"

#include <string>

namespace online {

// What the online coordinator shows, on the window thread: the main page
// implements it, and so do pedalctl and the tests. The identity labels come
// through the IdentityView base.
class OnlineScreens : public IdentityView {
public:
    // The three image views; an empty view clears its picture. The bytes are
    // only valid during the call.
    virtual void showPictures(BitmapView model, BitmapView logo, BitmapView status) = 0;
    // Empties the update list views before the list is post-processed.
    virtual void clearUpdateViews() = 0;
    // The update list after post-processing (mandatory entries are gone).
    virtual void showUpdateList(const UpdateList& updates) = 0;
    // Rebuilds both lists and redraws the page.
    virtual void showLists(const UpdateList& updates, const HelpLinkList& helpLinks) = 0;
    virtual void closeModalPanel() = 0;
    virtual void showStatusText(const std::string& text) = 0;
    virtual void showAccountText(const std::string& text) = 0;
    // A modal error message (the application's error box).
    virtual void showError(const std::string& message) = 0;
    // After an update was applied (mandatory ones included); the screens may
    // ignore it.
    virtual void updateApplied(const CQuorvaneUpdate& /*update*/, bool /*succeeded*/) {}
    // The pedal is being read or written (nothing can be applied meanwhile):
    // `activity` says what is going on ("Reading the pedal..."); empty when
    // that has ended. The screens may ignore it.
    virtual void showPedalBusy(const std::string& /*activity*/) {}
};

} // namespace online
