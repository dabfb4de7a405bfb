// The base of the family chat window: the message view and the input box with their keys and
// menus, faces, the picture bar, screenshots, the sound switch, the send-type menu, the
// per-chat message cache, and the picture send and receive managers. The derived window gives
// the current chat and the send operation.
#pragma once
#include <windows.h>

#include <climits>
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
    // How often a chat's cache was trimmed.
    size_t TrimCount() const { return m_nTrims; }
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
    // Renders entry at the end of the message view when show, then caches it under chatId.
    void ShowAndCache(const markup::Text& entry, int chatId, bool show);
    // A message with its name line in the view and the cache (chat::ShowChatMessage).
    void ShowMessage(const markup::Text& name, COLORREF nameColour, const markup::Text& body, int chatId);
    // The view of chatId after its cache was trimmed: the same as RefillMessageView gives.
    void RerenderAfterTrim(int chatId);
    // The view's content changed in place (a picture reloaded): a trim then rebuilds it.
    void ForgetViewRecord() { m_view.chat = kNoChat; }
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
    bool CutDroppedMessages(int chatId);
    bool CacheShowsPicture(int chatId, const markup::Text& path) const;
    LONG ViewLength() const;
    LONG ViewObjects() const;
    LONG ViewWidth() const;

    // What the message view holds when it is known to be exactly chat's cached messages, in
    // order, rendered under the same picture rule and width: where each message begins (its
    // first character and its first object). A trim then only cuts the dropped ones off the top.
    static constexpr int kNoChat = INT_MIN;
    struct ViewRecord {
        int chat = kNoChat;
        std::vector<LONG> chars, objects;
        LONG endChar = 0, endObject = 0, width = 0;
        size_t userPaths = 0;
    } m_view;
    LONG m_shownFrom = -1;   // where the entry now being shown begins; -1: nothing is shown
    // Every picture the window shows comes from one class factory of the picture server while
    // the window lives, instead of a class lookup in the registry per message.
    std::unique_ptr<chat::PictureFactoryScope> m_pPictureFactory;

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
    size_t m_nTrims = 0;
    // The edit a menu of this window was last opened for: a menu choice acts only on it.
    DuiLib::CControlUI* m_pMenuSender = nullptr;
};
