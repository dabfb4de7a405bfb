// The family list of an area at its largest: the stand-in family server sends 10,000 families in
// one message and then the 5,000 members of the signed-in user's family in parts, which fill the
// member panel of the family chat (rows made as they scroll into view), ordered and painted. Timed from the
// list's first byte leaving the stand-in until the list is filled, painted and scrollable and the
// members are in the store, through the family module's code and the real main module on its
// family socket (the socket service of the client frame, the hall's user interface docked into
// the main window). Against it, in the same run, a plain reader of the same bytes over loopback
// showing the same rows in an owner-data list view, the fastest list Windows has, and the members
// in a second one. Target: at most twice the reference.
//
// The module's time is split into receive (and waiting for the bytes), validate and convert,
// store, rows and paint. The first two parts of the handling are measured again alone on the same
// bytes; rows is the module's handling time less those two.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UIlib.h"
#include "common/LogLine.h"
#include "family/group/ChatGroupLogic.h"
#include "family/module/FamilyMain.h"
#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "family/protocol/FamilyValidator.h"
#include "family/store/FamilyDataStore.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/INetMsgCallBack.h"
#include "mainlogic/MainModeSeams.h"
#include "mainlogic/XMainMode.h"
#include "mainlogic/hall/XGameHall.h"
#include "platform/cliframe/SocketService.h"
#include "testing/peers/family/FamilyPeer.h"

using namespace DuiLib;

namespace {

constexpr uint32_t kFamilies = 10000;
constexpr uint32_t kMembers = 5000;
constexpr uint32_t kUser = 1;   // master of family 1, which holds users 1..kMembers
constexpr double kTargetRatio = 2.0;
constexpr int kRounds = 5;   // of each side, after one to warm up

double NowMs() {
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The moment the stand-in hands the family list's first byte to its socket.
std::atomic<bool> g_armed{false};
std::atomic<double> g_listSent{0};

std::string ProgramFolder() { return XClientCommon::GetAppPath(); }

std::string IniValue(const std::string& file, const char* section, const char* key) {
    char value[256] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, file.c_str());
    return value;
}

// ------------------------------------------------------------------ the module's side

// The family chat's member panel as the chat window holds it: the member list of the chat skin
// (its 180-pixel column, rows of 26) in a window of its own beside the hall, shown.
class MemberPanelWindow : public CWindowWnd {
public:
    CPaintManagerUI pm;
    LPCTSTR GetWindowClassName() const override { return L"ZqFamilyBenchMemberPanel"; }
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_CREATE) {
            pm.Init(m_hWnd);
            auto* root = new CVerticalLayoutUI;
            auto* list = new DeskListUI;
            list->SetName(L"DeskListUI_UserList");
            list->SetAttribute(L"itemheight", L"26");
            list->SetAttribute(L"vscrollbar", L"true");
            list->SetAttribute(L"bkcolor", L"#FFFFFFFF");
            list->SetFixedWidth(180);
            root->Add(list);
            pm.AttachDialog(root);
            return 0;
        }
        LRESULT res = 0;
        if (pm.MessageHandler(msg, w, l, res)) return res;
        return CWindowWnd::HandleMessage(msg, w, l);
    }
};

// What the manager does for these three modules: the main module sees every message first, then
// the modules registered for its main id (the family module: 0x1000030, 113, 300; the hall: 1
// and 102). Each message's arrival and the end of its handling are noted.
class BenchManager final : public ILogicModeMgr, public INetMsgCallBack {
public:
    struct Handled {
        uint32_t sub, code;
        double arrived, done;
    };

    ILogicMode* GetLogic(int id) override {
        if (id == LOGIC_ID_MAIN) return main;
        if (id == LOGIC_ID_HALL) return hall;
        if (id == LOGIC_ID_FAMILY) return family;
        return nullptr;
    }
    bool AddLogic(LogicInfo*, ModuleRecord*) override { return false; }
    int AddOutsideLogic(LogicInfo*, ILogicMode*) override { return 3; }
    int SendLogicMsg(int id, LogicMsgHead* head, void* data, int length, void* out) override {
        ILogicMode* m = GetLogic(id);
        return m ? m->OnLogicMsg(head, data, length, out) : 1;
    }
    int BroadcastLogicMsg(LogicMsgHead*, void*, int, void*) override { return 0; }
    int RegNetMsg(int, int mainId, ILogicMode* handler) override {
        handlers.insert({mainId, handler});
        return 0;
    }
    IMainLogicMode* GetMainLogicMode() override { return main; }
    void InitialAllMode() override {
        LogicInfo info = {};
        info.nLogicID = LOGIC_ID_FAMILY;
        info.nParentID = LOGIC_ID_MAIN;
        info.bRecvIpc = 1;
        if (family) family->Initial(nullptr, nullptr, info);
    }
    void InitialMode(int id) override {
        if (id != LOGIC_ID_HALL || !hall) return;
        LogicInfo info = {};
        info.bTopLevel = 0;
        info.nParentID = LOGIC_ID_MAIN;
        info.bRecvIpc = 1;
        info.nLogicID = LOGIC_ID_HALL;
        wcscpy(info.szContainer, L"HallContainer");
        hall->Initial(nullptr, nullptr, info);
    }
    void ClearAllModeData() override {}
    void AllModeStateChange(int) override {}
    LRESULT OnMainWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    int CloseIPC(int) override { return 0; }
    LRESULT FrameCall(UINT, WPARAM, LPARAM) override { return 0; }
    IIpcLinkService* GetIpcLinkService() override { return nullptr; }

    int OnSocketConnect(int socket, bool ok) override {
        for (ILogicMode* m : {static_cast<ILogicMode*>(main), hall, family})
            if (m) m->OnSocketConnect(socket, ok);
        return 0;
    }
    int OnSocketMessage(int socket, NetMessageHead* head, int) override {
        const double arrived = NowMs();
        void* body = reinterpret_cast<uint8_t*>(head) + sizeof(NetMessageHead);
        if (main) static_cast<ILogicMode*>(main)->OnSocketMessage(socket, head, body);
        const auto range = handlers.equal_range(int(head->uMainID));
        for (auto it = range.first; it != range.second; ++it) it->second->OnSocketMessage(socket, head, body);
        if (head->uMainID == FAMILY_MAIN_ID) handled.push_back({head->uAssistantID, head->uHandleCode, arrived, NowMs()});
        return 0;
    }
    int OnSocketClose(int socket) override {
        for (ILogicMode* m : {static_cast<ILogicMode*>(main), hall, family})
            if (m) m->OnSocketClose(socket);
        return 0;
    }
    int Init(ISocketService*, IIpcModule*) override { return 0; }
    IServerSocketService* GetServerSocketSink() override { return nullptr; }
    void SetIpcLinkService(IIpcLinkService*) override {}
    HWND GetMainHwnd() override { return main ? main->GetMainHwnd() : nullptr; }

    XMainMode* main = nullptr;
    ILogicMode* hall = nullptr;
    ILogicMode* family = nullptr;
    std::multimap<int, ILogicMode*> handlers;
    std::vector<Handled> handled;
};

struct ModuleTimes {
    bool ok = false;
    double total = 0, handling = 0, paint = 0, listHandling = 0, membersHandling = 0, listArrived = 0;
    double firstPartArrived = 0, lastPartDone = 0, layout = 0, wholePaint = 0, listPaint = 0, scrollToEnd = 0;
    double panelPaint = 0, panelScrollToEnd = 0;
    bool lastRowMade = false, shown = false, panelLastRowMade = false, panelOrdered = false;
    int rows = 0, members = 0, scrollRange = 0, madeRows = 0, panelRows = 0, panelMadeRows = 0;
    bool scrollable = false, ownFirst = false;
};

int MadeRows(CContainerUI* list) {
    auto* desk = list ? static_cast<DeskListUI*>(list->GetInterface(L"DeskList")) : nullptr;
    if (!desk) return 0;
    int made = 0;
    for (int i = 0; i < list->GetCount(); ++i) made += desk->IsRowMade(list->GetItemAt(i)) ? 1 : 0;
    return made;
}

// Every round of the module, the first (after start) included; `before` runs ahead of each.
std::vector<ModuleTimes> RunModule(int port, const std::function<void(int)>& before) {
    std::vector<ModuleTimes> rounds(kRounds + 1);
    GetMainModeSeams().quit = [] {};   // no hall here: the parent link never starts
    SUserDetailInfo* me = XConfigData::Inst()->GetUserDetailInfo();
    me->dwUserID = kUser;
    me->nVipLevel = 3;
    me->nLevel = 10;
    CCenterHead::Message* centre = XConfigData::Inst()->GetServerMsg();
    std::strcpy(centre->szFamilyServerIP, "127.0.0.1");
    centre->nFamilyServerPort = port;

    BenchManager manager;
    CSocketService service;
    if (!service.Create(GetModuleHandleW(nullptr), &manager)) return rounds;
    auto main = std::make_unique<XMainMode>(&manager);
    manager.main = main.get();
    XGameHall hall(&manager, main.get());
    manager.hall = &hall;
    const std::wstring settings = std::wstring(L"FamilyBench.ini");
    FamilyDataStore store(settings, ProgramFolder(), nullptr);
    zqFamilyMain family(&manager, main.get(), &store);
    manager.family = &family;
    MemberPanelWindow panelWindow;
    panelWindow.Create(nullptr, L"members", WS_POPUP, WS_EX_NOACTIVATE, 1060, 0, 200, 600);
    ShowWindow(panelWindow.GetHWND(), SW_SHOWNOACTIVATE);
    zqChatGroupLogic panel(main.get(), &manager, &store);
    panel.Init(nullptr, &panelWindow.pm);
    family.AttachGroupPanel(&panel);
    CContainerUI* memberList = panel.MemberList();
    if (!memberList) {
        std::printf("family list bench: the member panel has no list\n");
        return rounds;
    }
    LogicInfo info = {};
    info.bTopLevel = 1;
    info.bRecvIpc = 1;
    info.nLogicID = LOGIC_ID_MAIN;
    static_cast<ILogicMode*>(main.get())->Initial(&service, nullptr, info);
    ShowWindow(main->GetMainHwnd(), SW_SHOWNOACTIVATE);
    Pump();

    CPaintManagerUI* pm = main->GetPaintMgr();
    CControlUI* found = pm ? pm->FindControl(L"DeskListUI_GroupList") : nullptr;
    auto* list = found ? static_cast<CContainerUI*>(found->GetInterface(L"Container")) : nullptr;
    if (!list) {
        std::printf("family list bench: the hall has no family list\n");
        return rounds;
    }

    // A round: connect, log in, the list and the members, painted. The first after start pays
    // for what is made once (pictures decoded, fonts); the reference is warmed the same way.
    auto round = [&](ModuleTimes& t) -> bool {
        manager.handled.clear();
        ShowWindow(main->GetMainHwnd(), SW_SHOWNOACTIVATE);
        Pump();
        g_listSent = 0;
        g_armed = true;
        main->ConnectServer(0, 0, 3);
        const double deadline = NowMs() + 300000;
        auto lastPartDone = [&] {
            for (const auto& h : manager.handled)
                if (h.sub == FAMILY_SUB_USER_LIST && h.code == kUserListLastPart) return true;
            return false;
        };
        // One message at a time, so the clock stops with the last part's handling: what is left in
        // the queue then (the repaint of the window) is the paint below.
        while (!lastPartDone() && NowMs() < deadline) {
            MSG msg;
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            } else {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
            }
        }
        if (!lastPartDone()) {
            std::printf("family list bench: the member list did not arrive\n");
            return false;
        }
        // Painted: whatever is due is drawn now (what the window invalidated), so the rows are on
        // the screen.
        t.shown = IsWindowVisible(main->GetMainHwnd()) != FALSE;
        const double paintStart = NowMs();
        pm->UpdateLayout();
        const double laidOut = NowMs();
        RedrawWindow(main->GetMainHwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        const double end = NowMs();
        t.paint = end - paintStart;
        t.layout = laidOut - paintStart;
        // The same repaint again with nothing changed: what the window costs to draw whole.
        const double again = NowMs();
        RedrawWindow(main->GetMainHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        t.wholePaint = NowMs() - again;
        RECT listRect = list->GetPos();
        const double part = NowMs();
        RedrawWindow(main->GetMainHwnd(), &listRect, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        t.listPaint = NowMs() - part;
        // The member panel, filled and ordered by each member part's handling: laid out (its rows
        // in view made) and painted.
        const double p0 = NowMs();
        panelWindow.pm.UpdateLayout();
        RedrawWindow(panelWindow.GetHWND(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        const double panelEnd = NowMs();
        t.panelPaint = panelEnd - p0;
        t.total = end - g_listSent.load() + t.panelPaint;
        for (const auto& h : manager.handled) {
            if (h.arrived < g_listSent.load()) continue;
            t.handling += h.done - h.arrived;
            if (h.sub == FAMILY_SUB_GROUP_LIST) {
                t.listHandling += h.done - h.arrived;
                t.listArrived = h.arrived - g_listSent.load();
            }
            if (h.sub == FAMILY_SUB_USER_LIST) {
                if (t.membersHandling == 0) t.firstPartArrived = h.arrived - g_listSent.load();
                t.membersHandling += h.done - h.arrived;
                t.lastPartDone = h.done - g_listSent.load();
            }
        }
        t.rows = list->GetCount();
        t.members = store.GetMemberCount();
        CScrollBarUI* bar = list->GetVerticalScrollBar();
        t.scrollable = bar && bar->IsVisible() && bar->GetScrollRange() > 0;
        t.scrollRange = bar ? bar->GetScrollRange() : 0;
        const FamilyGroupItem* own = family.FindItem(1);
        t.madeRows = MadeRows(list);
        t.ownFirst = own && list->GetItemAt(0) == own->root;
        // Scrollable: to the far end in one step, where the last row is made and painted.
        if (auto* desk = static_cast<DeskListUI*>(list->GetInterface(L"DeskList"))) {
            const double s0 = NowMs();
            desk->EndDown();
            RedrawWindow(main->GetMainHwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            t.scrollToEnd = NowMs() - s0;
            t.lastRowMade = desk->IsRowMade(list->GetItemAt(list->GetCount() - 1));
            desk->HomeUp();
        }
        t.panelRows = memberList->GetCount();
        t.panelMadeRows = MadeRows(memberList);
        {
            // The master first, then online before offline, higher VIP first, lower id first.
            std::vector<MemberSortKey> keys;
            for (const FamilyUserItem& m : store.GetMembers())
                keys.push_back({m.userId, m.memberKind, m.pending, m.vipLevel, m.online});
            const std::vector<uint32_t> want = OrderMemberIds(keys, kUser, kUser);
            t.panelOrdered = int(want.size()) == t.panelRows;
            for (int i = 0; t.panelOrdered && i < t.panelRows; ++i)
                t.panelOrdered = uint32_t(memberList->GetItemAt(i)->GetTag()) == want[size_t(i)];
        }
        if (auto* desk = static_cast<DeskListUI*>(memberList->GetInterface(L"DeskList"))) {
            const double s0 = NowMs();
            desk->EndDown();
            RedrawWindow(panelWindow.GetHWND(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            t.panelScrollToEnd = NowMs() - s0;
            t.panelLastRowMade = desk->IsRowMade(memberList->GetItemAt(memberList->GetCount() - 1));
            desk->HomeUp();
        }
        t.ok = t.rows == int(kFamilies) && t.members == int(kMembers) && t.scrollable && t.ownFirst && t.lastRowMade &&
               t.shown && t.panelRows == int(kMembers) && t.panelOrdered && t.panelLastRowMade;
        if (const char* shot = std::getenv("ZQ_BENCH_SCREEN")) {
            HBITMAP bmp = UITest::Render(pm, 1280, 800);
            std::wstring file(shot, shot + std::strlen(shot));
            UITest::SaveBitmap(bmp, file.c_str());
            DeleteObject(bmp);
        }
        return true;
    };
    for (size_t i = 0; i < rounds.size(); ++i) {
        before(int(i));
        const bool ok = round(rounds[i]);
        main->CloseSocket(main->GetSocket(3), false);
        Pump();
        if (!ok) break;
    }
    {
        // What each member part's refresh costs at the most when nothing in it is new: the
        // order of the whole panel, and a refresh (every member's row brought up to date, then
        // the order).
        const double t0 = NowMs();
        for (int i = 0; i < 10; ++i) panel.OrderMembers();
        const double t1 = NowMs();
        for (int i = 0; i < 10; ++i) panel.RefreshMembers();
        const double t2 = NowMs();
        std::printf("member panel of %d rows with nothing new, per call: OrderMembers %.2f ms, RefreshMembers %.2f ms\n",
                    memberList->GetCount(), (t1 - t0) / 10, (t2 - t1) / 10);
    }
    ShowWindow(main->GetMainHwnd(), SW_HIDE);
    family.AttachGroupPanel(nullptr);
    DestroyWindow(panelWindow.GetHWND());
    service.Destroy();
    return rounds;
}

// ------------------------------------------------------------------ the reference

struct Received {
    std::vector<uint8_t> list;                 // the family list message, whole
    std::vector<std::vector<uint8_t>> parts;   // the member list messages
};

struct ReferenceTimes {
    bool ok = false;
    double total = 0, receive = 0, parse = 0, show = 0, paint = 0, memberShow = 0, memberPaint = 0;
    int rows = 0, members = 0, memberRows = 0;
};

// The rows the owner-data list view asks for, as it asks.
struct ReferenceRows {
    std::vector<FamilyGroupRecord> groups;
    std::vector<FamilyUserRecord> members;
    HWND memberView = nullptr;
    wchar_t text[64];
};
ReferenceRows* g_rows = nullptr;

// Row `item` of a list view: the UTF-8 text of that row's field, shown as wide text.
template <typename Record, size_t N>
void ShowRowText(NMLVDISPINFOW* di, const std::vector<Record>& records, const char (Record::*field)[N]) {
    if (!(di->item.mask & LVIF_TEXT) || di->item.iItem < 0 || size_t(di->item.iItem) >= records.size()) return;
    const char* text = records[size_t(di->item.iItem)].*field;
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, int(strnlen(text, N)), g_rows->text, 63);
    g_rows->text[n > 0 ? n : 0] = 0;
    di->item.pszText = g_rows->text;
}

LRESULT CALLBACK ReferenceHostProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NOTIFY && g_rows) {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        if (hdr->code == LVN_GETDISPINFOW) {
            auto* di = reinterpret_cast<NMLVDISPINFOW*>(lp);
            if (hdr->hwndFrom == g_rows->memberView) ShowRowText(di, g_rows->members, &FamilyUserRecord::szName);
            else ShowRowText(di, g_rows->groups, &FamilyGroupRecord::szGroupName);
            return 0;
        }
    }
    return DefWindowProcW(h, m, wp, lp);
}

bool SendAll(SOCKET s, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const int n = send(s, reinterpret_cast<const char*>(bytes.data() + at), int(bytes.size() - at), 0);
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

ReferenceTimes RunReference(int port, Received* keep) {
    ReferenceTimes t;
    ReferenceRows rows;
    g_rows = &rows;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ReferenceHostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZqFamilyBenchReference";
    RegisterClassW(&wc);
    // Shown without taking the activation: the main window hides when another window takes it.
    HWND host = CreateWindowExW(WS_EX_NOACTIVATE, wc.lpszClassName, L"reference", WS_POPUP, 0, 0, 560, 600, nullptr,
                                nullptr, wc.hInstance, nullptr);
    ShowWindow(host, SW_SHOWNOACTIVATE);
    HWND lv = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER,
                              0, 0, 360, 269, host, nullptr, wc.hInstance, nullptr);
    LVCOLUMNW col = {};
    col.mask = LVCF_WIDTH;
    col.cx = 320;
    SendMessageW(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    HWND memberLv = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA |
                                    LVS_NOCOLUMNHEADER, 370, 0, 180, 600, host, nullptr, wc.hInstance, nullptr);
    col.cx = 160;
    SendMessageW(memberLv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    rows.memberView = memberLv;
    Pump();

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    std::vector<uint8_t> in;
    auto readMessage = [&](std::vector<uint8_t>& out) {
        for (;;) {
            if (in.size() >= 4) {
                uint32_t size;
                std::memcpy(&size, in.data(), 4);
                if (size < sizeof(NetMessageHead)) return false;
                if (in.size() >= size) {
                    out.assign(in.begin(), in.begin() + size);
                    in.erase(in.begin(), in.begin() + size);
                    return true;
                }
            }
            char chunk[65536];
            const int n = recv(s, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            in.insert(in.end(), chunk, chunk + n);
        }
    };
    std::vector<uint8_t> message;
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        !SendAll(s, MakeFamilyMessage(FAMILY_SUB_LOGIN, BuildLoginRequest(kUser))) || !readMessage(message)) {
        closesocket(s);
        DestroyWindow(host);
        return t;
    }
    g_listSent = 0;
    g_armed = true;
    SendAll(s, MakeFamilyMessage(FAMILY_SUB_LIST, BuildListRequest(0, kUser, 1)));
    std::vector<FamilyUserRecord>& members = rows.members;
    double parse = 0;
    bool done = false;
    while (!done && readMessage(message)) {
        const double p0 = NowMs();
        NetMessageHead head;
        std::memcpy(&head, message.data(), sizeof head);
        const uint8_t* body = message.data() + sizeof head;
        uint32_t count = 0;
        if (message.size() >= sizeof head + 8) std::memcpy(&count, body + 4, 4);
        if (head.uAssistantID == FAMILY_SUB_GROUP_LIST && message.size() == 32 + uint64_t(332) * count) {
            rows.groups.resize(count);
            std::memcpy(rows.groups.data(), body + 8, size_t(count) * 332);
            if (keep) keep->list = message;
        } else if (head.uAssistantID == FAMILY_SUB_USER_LIST && message.size() == 32 + uint64_t(41) * count) {
            const size_t at = members.size();
            members.resize(at + count);
            std::memcpy(members.data() + at, body + 8, size_t(count) * 41);
            if (keep) keep->parts.push_back(message);
            done = head.uHandleCode == kUserListLastPart;
        }
        parse += NowMs() - p0;
    }
    closesocket(s);
    const double received = NowMs();
    ListView_SetItemCountEx(lv, int(rows.groups.size()), 0);
    const double shown = NowMs();
    RedrawWindow(host, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const double listEnd = NowMs();
    ListView_SetItemCountEx(memberLv, int(members.size()), 0);
    const double membersShown = NowMs();
    RedrawWindow(memberLv, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const double end = NowMs();
    t.receive = received - g_listSent.load() - parse;
    t.parse = parse;
    t.show = shown - received;
    t.paint = listEnd - shown;
    t.memberShow = membersShown - listEnd;
    t.memberPaint = end - membersShown;
    t.total = end - g_listSent.load();
    t.rows = ListView_GetItemCount(lv);
    t.members = int(members.size());
    t.memberRows = ListView_GetItemCount(memberLv);
    t.ok = done && t.rows == int(kFamilies) && t.members == int(kMembers) && t.memberRows == int(kMembers);
    DestroyWindow(host);
    Pump();
    g_rows = nullptr;
    return t;
}

// ------------------------------------------------------------------ the module's parts alone

struct PartTimes {
    double validateConvert = 0, store = 0;
    double membersValidateConvert = 0, membersStore = 0;   // of these, the member parts'
};

// What the module's handling does before its rows, on the same bytes: the validator, the copies
// and the text conversions, then the store's work (its own conversions taken out).
PartTimes MeasureParts(const Received& r) {
    PartTimes t;
    auto headOf = [](const std::vector<uint8_t>& m) {
        NetMessageHead h;
        std::memcpy(&h, m.data(), sizeof h);
        return h;
    };
    const double v0 = NowMs();
    double convertGroups = 0;
    std::vector<FamilyGroupRecord> groups;
    {
        const NetMessageHead h = headOf(r.list);
        if (IsFamilyMessageValid(h, r.list.data() + sizeof h)) groups = ReadGroupList(h, r.list.data() + sizeof h);
        const double c0 = NowMs();
        for (FamilyGroupRecord g : groups) {
            ConvertFieldUtf8ToAnsi(g.szMasterName, sizeof g.szMasterName);
            ConvertFieldUtf8ToAnsi(g.szGroupName, sizeof g.szGroupName);
            ConvertFieldUtf8ToAnsi(g.szSignature, sizeof g.szSignature);
            ConvertFieldUtf8ToAnsi(g.szNotice, sizeof g.szNotice);
        }
        convertGroups = NowMs() - c0;
    }
    std::vector<std::vector<FamilyUserItem>> parts;
    const double m0 = NowMs();
    for (const auto& m : r.parts) {
        const NetMessageHead h = headOf(m);
        std::vector<FamilyUserItem> items;
        if (IsFamilyMessageValid(h, m.data() + sizeof h))
            for (const FamilyUserRecord& u : ReadUserList(h, m.data() + sizeof h)) items.push_back(MakeFamilyUserItem(u));
        parts.push_back(std::move(items));
    }
    t.validateConvert = NowMs() - v0;
    t.membersValidateConvert = NowMs() - m0;
    FamilyDataStore store(L"FamilyBenchParts.ini", ProgramFolder(), nullptr);
    const double s0 = NowMs();
    for (const FamilyGroupRecord& g : groups) store.AddOrReplaceGroup(g);
    const double s1 = NowMs();
    for (const auto& items : parts) store.MergeMembers(items);
    t.membersStore = NowMs() - s1;
    t.store = NowMs() - s0 - convertGroups;
    return t;
}

// The line the module writes for every family of the list, alone (per line, in ms).
double LogLineCost() {
    constexpr int kLines = 2000;
    const double t0 = NowMs();
    for (int i = 0; i < kLines; ++i)
        XClientCommon::Print_Log("Family_", "zqFamilyMain::OnGroupListRes group list %d groupName:%s", i, "bench");
    return (NowMs() - t0) / kLines;
}

}  // namespace

int main() {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
    // The module's log lines go where the host's go: the program folder's Log folder, when it is
    // there. ZQ_BENCH_NO_LOG=1 runs without it (every line is then dropped).
    const std::string logFolder = ProgramFolder() + "\\Log";
    const bool withLog = !std::getenv("ZQ_BENCH_NO_LOG");
    // This folder is the benchmark's own: each run starts with a new day's files, as a
    // player's does, not with every earlier run's lines.
    for (const char* day : {"\\", "\\Family_"}) {
        const std::string file = logFolder + day + zq::CurrentLogStamp().date + ".txt";
        DeleteFileA(file.c_str());
    }
    if (withLog) CreateDirectoryA(logFolder.c_str(), nullptr);
    else RemoveDirectoryA(logFolder.c_str());

    FamilyPeer peer(FamilySeed::Generate(kFamilies, kMembers));
    peer.SetKeyText(IniValue(ProgramFolder() + "\\config\\ProDataInfo.ini", "Data", "enSeri"));
    peer.SetSendObserver([](uint32_t sub, size_t) {
        if (sub == FAMILY_SUB_GROUP_LIST && g_armed.exchange(false)) g_listSent = NowMs();
    });
    const int port = peer.Start();
    if (!port) {
        std::printf("family list bench: the stand-in family server does not start\n");
        return 1;
    }

    // The two sides take turns, so a load on the shared machine slows both alike; each pair
    // gives a ratio, and the pair of the middle ratio is shown.
    Received bytes;
    std::vector<ReferenceTimes> refRounds(kRounds + 1);
    std::vector<PartTimes> partRounds(kRounds + 1);
    std::vector<ModuleTimes> modRounds = RunModule(port, [&](int i) {
        refRounds[size_t(i)] = RunReference(port, i == 1 ? &bytes : nullptr);   // round 0 warms up
        if (!bytes.list.empty()) partRounds[size_t(i)] = MeasureParts(bytes);
    });
    std::vector<std::pair<double, int>> ratios;
    for (int i = 1; i <= kRounds; ++i) {
        if (refRounds[size_t(i)].total > 0 && modRounds[size_t(i)].total > 0)
            ratios.push_back({modRounds[size_t(i)].total / refRounds[size_t(i)].total, i});
    }
    if (ratios.empty()) {
        std::printf("family list bench: no round completed\n");
        return 1;
    }
    std::sort(ratios.begin(), ratios.end());
    const int middle = ratios[ratios.size() / 2].second;
    const ReferenceTimes ref = refRounds[size_t(middle)];
    const ModuleTimes mod = modRounds[size_t(middle)];
    const ModuleTimes cold = modRounds[0];
    const PartTimes parts = partRounds[size_t(middle)];
    const double logLine = LogLineCost();
    peer.Stop();

    std::printf("families %u in one message (%u bytes), members %u in %u parts; log folder %s; the middle of %d pairs "
                "of rounds, after one pair to warm up\n", kFamilies, unsigned(bytes.list.size()), kMembers, unsigned(bytes.parts.size()),
                withLog ? "present" : "absent", kRounds);
    std::printf("reference (plain reader, owner-data list views): %8.1f ms  receive %.1f, validate and copy %.1f, "
                "rows %.1f, paint %.1f, member rows %.1f, member paint %.1f%s\n",
                ref.total, ref.receive, ref.parse, ref.show, ref.paint, ref.memberShow, ref.memberPaint,
                ref.ok ? "" : "  [INCOMPLETE]");
    if (!mod.ok) {
        std::printf("family module: INCOMPLETE (rows %d, members %d, scrollable %d, own family first %d, window "
                    "shown %d, member rows %d, ordered %d, last member row made %d)\n", mod.rows, mod.members,
                    int(mod.scrollable), int(mod.ownFirst), int(mod.shown), mod.panelRows, int(mod.panelOrdered),
                    int(mod.panelLastRowMade));
    }
    const double rows = mod.handling - parts.validateConvert - parts.store;
    const double panelRows = mod.membersHandling - parts.membersValidateConvert - parts.membersStore;
    std::printf("family module (real main module, family socket):  %8.1f ms  receive %.1f, validate and convert "
                "%.1f, store %.1f, rows %.1f (of them the member panel's fill and order %.1f), paint %.1f (of it the "
                "member panel's %.1f)\n",
                mod.total, mod.total - mod.handling - mod.paint - mod.panelPaint, parts.validateConvert, parts.store,
                rows, panelRows, mod.paint + mod.panelPaint, mod.panelPaint);
    std::printf("  from the first byte: the family list reached the module at %.1f ms, handled in %.1f ms; the member "
                "parts reached it from %.1f ms, handled in %.1f ms, the last done at %.1f ms\n",
                mod.listArrived, mod.listHandling, mod.firstPartArrived, mod.membersHandling, mod.lastPartDone);
    std::printf("  paint: layout %.1f ms, drawing %.1f ms (the whole window again: %.1f ms, the list's part alone: "
                "%.1f ms)\n", mod.layout, mod.paint - mod.layout, mod.wholePaint, mod.listPaint);
    std::printf("  scrolled to the end and painted in %.1f ms, the last row made there: %s\n", mod.scrollToEnd,
                mod.lastRowMade ? "yes" : "no");
    std::printf("  rows %d (made %d), members %d, scroll range %d, own family "
                "first: %s\n", mod.rows, mod.madeRows, mod.members, mod.scrollRange,
                mod.ownFirst ? "yes" : "no");
    std::printf("  member panel: rows %d (made %d), in the panel's order: %s; scrolled to the end and painted in %.1f "
                "ms, the last row made there: %s\n", mod.panelRows, mod.panelMadeRows, mod.panelOrdered ? "yes" : "no",
                mod.panelScrollToEnd, mod.panelLastRowMade ? "yes" : "no");
    std::printf("  one \"Family_\" log line alone: %.3f ms (the list's %u lines go in one write; each member part "
                "writes three)\n", logLine, kFamilies);
    std::printf("  the first round after start: %.1f ms (paint %.1f ms)\n", cold.total, cold.paint);
    std::printf("  ratios of the %u pairs:", unsigned(ratios.size()));
    for (const auto& r : ratios) std::printf(" %.2f", r.first);
    std::printf("\n");
    const double ratio = ratios[ratios.size() / 2].first;
    std::printf("ratio module / reference: %.2f (target at most %.1f) %s\n", ratio, kTargetRatio,
                ratio <= kTargetRatio && mod.ok && ref.ok ? "MET" : "NOT MET");
    WSACleanup();
    return 0;
}
