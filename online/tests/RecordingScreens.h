/*
 * A test double for the online screens interface that keeps what it is handed instead of drawing
 * it: the labels, the picture sizes, the list counts and every text, error and applied update in
 * arrival order. Tests drive the coordinator and then assert on these fields. setStatusLine and
 * clearUpdateViews drop their input.
 */
#pragma once

#include "online/OnlineScreens.h"

#include <string>
#include <vector>

namespace online {

// Records what the online coordinator shows.
class RecordingScreens : public OnlineScreens {
public:
    void setFirmwareLabel(const char* text) override { firmwareLabel = text; }
    void setHardwareLabel(const char* text) override { hardwareLabel = text; }
    void setStatusLine(const char*) override {}
    void showPictures(BitmapView model, BitmapView logo, BitmapView status) override
    {
        // Only the byte sizes of the three pictures are kept, in model, logo, status order. Each
        // call replaces the last triple, while pictureCalls counts how many calls came in.
        pictures = {model.size, logo.size, status.size};
        ++pictureCalls;
    }
    void clearUpdateViews() override {}
    void showUpdateList(const UpdateList& updates) override { shownUpdates = updates.size(); }
    void showLists(const UpdateList& updates, const HelpLinkList& links) override
    {
        shownUpdates = updates.size();
        shownLinks = links.size();
        ++listCalls;
    }
    void closeModalPanel() override { ++panelCloses; }
    void showStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void showAccountText(const std::string& text) override { accountTexts.push_back(text); }
    void showError(const std::string& message) override { errors.push_back(message); }
    void updateApplied(const CQuorvaneUpdate& update, bool succeeded) override
    {
        // Stores the update's address, so an entry can only be followed while the caller keeps
        // that update alive.
        applied.push_back({&update, succeeded});
    }
    void showPedalBusy(const std::string& activity) override { pedalActivities.push_back(activity); }

    struct Applied {
        const CQuorvaneUpdate* update;
        bool succeeded;
    };
    std::vector<Applied> applied;
    std::vector<std::string> pedalActivities;

    std::string firmwareLabel, hardwareLabel;
    std::vector<size_t> pictures;
    int pictureCalls = 0, listCalls = 0, panelCloses = 0;
    size_t shownUpdates = 0, shownLinks = 0;
    std::vector<std::string> statusTexts, accountTexts, errors;
};

} // namespace online
