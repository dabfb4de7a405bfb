// The base of the family chat window: the message view and the input box with their keys and
// menus, faces, the picture bar, screenshots, the sound switch, the send-type menu, the
// per-chat message cache, and the picture send and receive managers. The derived window gives
// the current chat and the send operation.
#pragma once
#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UIlib.h"
#include "capture/Grablet.h"
#include "family/chat/ChatMarkupView.h"
#include "family/markup/PicturePaths.h"
#include "family/transfer/RecvFileManager.h"
#include "family/transfer/SendFileManager.h"
#include "family/transfer/TransferCallbacks.h"
#include "family/ui/FaceSelDlg.h"
#include "family/ui/FaceTable.h"
#include "family/ui/PicBarDlg.h"
#include "logicbase/WindowImplBase.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/IMainLogicMode.h"

class FamilyDataStore;

// Told by the message cache after it dropped the old entries of a chat.
class IChatRecordCallBackHandler {
public:
    virtual void OnChatRecordTrimmed(int chatId) = 0;

protected:
    ~IChatRecordCallBackHandler() = default;
};

// A chat keeps at most this many messages; one more drops the oldest kChatCacheDrop.
constexpr size_t kChatCacheMax = 80;
constexpr size_t kChatCacheDrop = 30;
// What goes out: the wire text in the ANSI code page, at most 1,598 bytes plus its zero.
constexpr int kChatTextMaxBytes = 1598;

class zqChatBase : public WindowImplBase,
                   public IHanderRecvFileCallBack,
                   public IGrabletCallBack,
                   public IHanderSendFileCallBack,
                   public IChatRecordCallBackHandler,
                   public markup::IMessageCache {
public:
    // `store` null: the process's store.
    zqChatBase(IMainLogicMode* mainMode, ILogicModeMgr* manager, FamilyDataStore* store = nullptr);
    ~zqChatBase() override;

    // WindowImplBase
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnTimer(UINT nIDEvent, BOOL& bHandled) override;
    void OnWindowInit() override {}
    void Init() override;
    void OnUIEventMsg(DuiLib::TNotifyUI& msg) override;

    virtual int GetCurChatID() { return 0; }
    virtual bool SendChatMessage() { return true; }
    virtual void CloseCurChat() {}

    // Sends markup (the input box's wire form) to target: the text as sub 9, then each picture
    // of the input box through the send manager. False, sending nothing, for an empty markup or
    // a wire text over kChatTextMaxBytes (the text is never cut: a cut one shows as raw markup).
    bool SendChatText(const markup::Text& markupText, int target, int kind);
    bool GetCachedMessages(int chatId, std::vector<markup::Text>& out) const;
    // markup::IMessageCache
    void AddToMessageCache(const markup::Text& markupText, int chatId) override;

    // The wire form of a markup: PrepareOutgoingText's text and pictures (the input box's own
    // pictures only), the text in the ANSI code page.
    struct WireText {
        std::string ansi;
        markup::PreparedText prepared;
    };
    WireText PrepareWire(const markup::Text& markupText, const std::vector<markup::Text>& boxPictures);
    // Sends a prepared text: false, sending nothing, when it is empty or too long.
    bool SendWire(const WireText& wire, int target, int kind);

    // IGrabletCallBack
    void OnGrabletSaved(const char* path) override;
    // IHanderRecvFileCallBack
    void OnRecvFileReport(SRecvFileReport report) override;
    // IHanderSendFileCallBack
    void OnSendFileProgress(int, uint32_t, uint32_t, int, int) override {}
    void OnSendFileStopped(int, uint32_t, uint32_t, int) override {}
    // IChatRecordCallBackHandler
    void OnChatRecordTrimmed(int) override {}

    // For the derived window and the tests.
    DuiLib::CRichEditUI* DisplayEdit() const { return m_pDisplayEdit; }
    DuiLib::CRichEditUI* InputEdit() const { return m_pInputEdit; }
    const std::wstring& ZoomItem() const { return m_sZoomItem; }
    FamilyUi::CFaceSelDlg& FacePicker() { return m_faceDlg; }
    FamilyUi::CPicBarDlg& PictureBar() { return m_picBarDlg; }
    const FamilyUi::FaceTable& Faces() const { return m_faceTable; }
    zqSendFileManager& SendManager() { return *m_pSendManager; }
    zqRecvFileManager& RecvManager() { return *m_pRecvManager; }
    const chat::ChatMarkupWindow& MarkupWindow() const { return m_markup; }
    markup::PicturePathRule& PictureRule() { return *m_pPictureRule; }
    // Stops both transfer managers (before the window goes).
    void StopTransfers();

protected:
    FamilyDataStore& Store() const { return *m_pStore; }
    IMainLogicMode* MainMode() const { return m_pMainMode; }
    ILogicModeMgr* Manager() const { return m_pManager; }
    // The displayed and the wire form of the input box.
    chat::EncodedContent EncodeInput(COLORREF colour);
    void ClearMessageView();
    void RefillMessageView(int chatId);
    markup::IFileProbe& Files();
    // Drops the message cache of every chat (a reset).
    void ClearMessageCache() { m_cache.clear(); }

private:
    void FindControls();
    void InstallOleCallback(DuiLib::CRichEditUI* edit);
    void ShowSoundState();
    bool OnFaceClick(void* param);
    bool OnScreenshotClick(void* param);
    bool OnSoundClick(void* param);
    bool OnSpeedMenuClick(void* param);
    bool OnCloseAllTransfers(void* param);
    void OnMouseMovePicture(POINT pt);
    bool OnDoubleClickPicture(POINT pt);
    void OnLinkClick(DuiLib::TNotifyUI& msg);
    void OnMenuCommand(DuiLib::TNotifyUI& msg);
    void OnEditMenu(DuiLib::CRichEditUI* edit, POINT pt);
    void SavePicture(DuiLib::CRichEditUI* edit);
    void Zoom(const std::wstring& item);
    DuiLib::CRichEditUI* EditOf(DuiLib::CControlUI* control) const;

    DuiLib::CRichEditUI* m_pDisplayEdit = nullptr;
    DuiLib::CRichEditUI* m_pInputEdit = nullptr;
    DuiLib::CControlUI* m_pFaceBtn = nullptr;
    DuiLib::CControlUI* m_pScreenshotBtn = nullptr;
    DuiLib::CControlUI* m_pSoundBtn = nullptr;
    IMainLogicMode* m_pMainMode;
    ILogicModeMgr* m_pManager;
    markup::ChatTextStyle m_style;
    FamilyUi::FaceTable m_faceTable;
    POINT m_ptPicture = {};
    std::wstring m_sZoomItem = L"Menu_ZoomRatio_100";
    SIZE m_picBarSize = {};
    const void* m_pHoveredPicture = nullptr;
    FamilyUi::CFaceSelDlg m_faceDlg;
    FamilyUi::CPicBarDlg m_picBarDlg;
    std::map<int, std::deque<markup::Text>> m_cache;
    IChatRecordCallBackHandler* m_pRecordHandler;
    std::unique_ptr<zqSendFileManager> m_pSendManager;
    std::unique_ptr<zqRecvFileManager> m_pRecvManager;
    DuiLib::CControlUI* m_pFileList = nullptr;
    DuiLib::CControlUI* m_pRightSwitch = nullptr;

    FamilyDataStore* m_pStore;
    std::unique_ptr<markup::PicturePathRule> m_pPictureRule;
    chat::Win32FileProbe m_realFiles;
    markup::SystemClock m_clock;
    chat::ChatMarkupWindow m_markup;
    bool m_bDropTargetRegistered = false;
    // The edit a menu of this window was last opened for: a menu choice acts only on it.
    DuiLib::CControlUI* m_pMenuSender = nullptr;
};
