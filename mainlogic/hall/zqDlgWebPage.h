// The web-page dialog the parent hall can open: a title and a browser control. One window, made
// once and reused; its close button and Escape hide it.
#pragma once

#include <string>

#include "logicbase/WindowImplBase.h"

struct IMainLogicMode;

class zqDlgWebPage : public WindowImplBase {
public:
    zqDlgWebPage(ObserverImpl<int, SkinChangedParam>* observer, IMainLogicMode* owner);

    LPCTSTR GetWindowClassName() const override { return L"dlg_webpage"; }
    std::wstring GetSkinFile() override { return L"dlg_webpage.xml"; }
    void OnWindowInit() override {}
    void Init() override;

    // Shows the dialog on top with the title (UTF-8) and sends the browser, silent, to the
    // address (UTF-8). Only http and https addresses are taken; an empty one, any other (logged
    // with its scheme), one that is not UTF-8 and one too long to pass whole leave the page as
    // it was.
    void ShowWebPage(const char* title, const char* url);

    DuiLib::CActiveXUI* GetBrowser() const { return m_pBrowser; }
    DuiLib::CControlUI* GetTitleLabel() const { return m_pTitle; }
    // The last address taken; empty until one was.
    const std::string& GetUrl() const { return m_strUrl; }

private:
    void Navigate(const char* url);

    IMainLogicMode* m_pOwner;
    DuiLib::CActiveXUI* m_pBrowser;
    DuiLib::CControlUI* m_pTitle;
    std::string m_strUrl;
};
