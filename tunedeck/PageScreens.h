#pragma once
#include "online/OnlineScreens.h"

namespace tunedeck {

class CBackPage;
class TunedeckEditor;

// What the online coordinator shows, put on the main page: labels and
// status line, pictures, lists, texts, the login panel's closing and the
// error box. Before the page exists and after it is gone, the page's part
// is dropped.
class PageScreens : public online::OnlineScreens {
public:
    explicit PageScreens(TunedeckEditor& editor) : m_editor(editor) {}

    void setPage(CBackPage* page) { m_page = page; }

    void setFirmwareLabel(const char* text) override;
    void setHardwareLabel(const char* text) override;
    void setStatusLine(const char* text) override;
    void showPictures(online::BitmapView model, online::BitmapView logo, online::BitmapView status) override;
    void clearUpdateViews() override;
    void showUpdateList(const online::UpdateList& updates) override;
    void showLists(const online::UpdateList& updates, const online::HelpLinkList& helpLinks) override;
    void closeModalPanel() override;
    void showStatusText(const std::string& text) override;
    void showAccountText(const std::string& text) override;
    void showError(const std::string& message) override;
    void showPedalBusy(const std::string& activity) override;

private:
    TunedeckEditor& m_editor;
    CBackPage* m_page = nullptr;
};

} // namespace tunedeck
