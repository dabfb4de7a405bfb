/*
 * Brings up the client process in a fixed order and then passes window messages on to the parts it
 * started. Initialize loads the logic base, obtains a module manager and a sink from it, creates a
 * message-only window, starts the socket service and the inter-process module, and hands both to
 * the manager last. One shared object holds all of this state, and the static window procedure
 * reaches it through Inst. Each failing step ends the start with its own code, and a second call
 * is refused.
 */
#include "platform/cliframe/ClientFrame.h"

#include "UIlib.h"
#include "common/LogLine.h"
#include "ipc/IpcModule.h"
#include "logicbase/interfaces/IIpcSink.h"
#include "logicbase/interfaces/INetMsgCallBack.h"

namespace {

const wchar_t kOwnerWindowClass[] = L"zqCliPFrmOwnerWindow";
const wchar_t kIpcLibrary[] = L"zqBaseIpc.dll";

using PFN_CreateModuleMgr = INetMsgCallBack* (*)(void** sinkOut);
using PFN_CreateIpcModule = bool (*)(XIpcBase** base, IIpcModule** ports, HWND owner);

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call only measures. Since the text length is passed explicitly, the count has no
    // terminating zero; a failed conversion gives an empty string.
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

template <typename F>
F Export(HMODULE module, const char* name) {
    // A missing export comes back as null, so callers test the pointer before calling it.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::wstring FolderOfThisLibrary() {
    HMODULE self = nullptr;
    // The address of a function in this library identifies the module, so the result is this
    // library's folder even when the host program lies elsewhere. The reference count is left
    // alone, so there is nothing to release.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&FolderOfThisLibrary), &self);
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(self, &path[0], DWORD(path.size()));
        if (n == 0) return {};
        // A cut-off path returns the full buffer size, so only a smaller count proves that the
        // path fitted; otherwise the buffer doubles, 260 to 520 and so on.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

}  // namespace

CClientFrame& CClientFrame::Inst() {
    static CClientFrame* frame = new CClientFrame();   // never released, like the process's frame
    return *frame;
}

ZQ_CLIFRAME_API IClientFrame* CreateCliPFrm() { return &CClientFrame::Inst(); }

void CClientFrame::Log(const std::string& text) const {
    // m_folder is empty until Initialize has set it, so earlier log lines look the folder up
    // themselves.
    const std::wstring folder = m_folder.empty() ? FolderOfThisLibrary() : m_folder;
    zq::AppendLogLine((Narrow(folder) + "\\Log\\CliPFrmError.txt").c_str(), text.c_str());
}

std::wstring CClientFrame::LibraryPath(const wchar_t* file) const {
    // A bare name means the program folder, never the search path: a library of the same name
    // in the current folder or on PATH must not be the one that runs.
    const std::wstring name = file ? file : L"";
    // A drive prefix counts as a folder too: "C:base.dll" is used as it stands, while "base.dll"
    // gets the program folder in front.
    const bool hasFolder = name.find_first_of(L"\\/") != std::wstring::npos ||
                           (name.size() > 1 && name[1] == L':');
    return hasFolder ? name : m_folder + L"\\" + name;
}

bool CClientFrame::CreateOwnerWindow(HINSTANCE instance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CClientFrame::OwnerWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kOwnerWindowClass;
    RegisterClassExW(&wc);
    // The registration result is not tested, because without the class this call returns null and
    // the caller sees the failure. HWND_MESSAGE makes a window that is never shown and only
    // receives messages.
    m_owner = CreateWindowExW(0, kOwnerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              instance, nullptr);
    return m_owner != nullptr;
}

LRESULT CALLBACK CClientFrame::OwnerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CClientFrame& frame = Inst();
    // Messages arrive as early as window creation, before the inter-process module exists; until
    // then they all get default handling.
    if (frame.m_ipcBase) {
        if (message == WM_COPYDATA) {
            const int r = frame.m_ipcBase->OnCopyData(reinterpret_cast<HWND>(wParam),
                                                      reinterpret_cast<COPYDATASTRUCT*>(lParam));
            // The module reports success as 0, while the sender of WM_COPYDATA expects TRUE, so
            // the result is turned round.
            return r == 0 ? TRUE : FALSE;
        }
        if (message == WM_IPC_NOTIFY) return frame.m_ipcBase->Dispatch(static_cast<int>(wParam));
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int CClientFrame::Initialize(HINSTANCE instance, const wchar_t* logicBaseFile,
                             const wchar_t* resourceFolder, int) {
    // Once per process, whatever the outcome: a half-made frame is never made again.
    if (m_initialized) return kAlreadyInitialized;
    m_initialized = true;
    // This has to come before the first LibraryPath call, which puts this folder in front of bare
    // names.
    m_folder = FolderOfThisLibrary();

    // The skinned windows register their classes with the toolkit's instance; skins are found
    // under the resource folder unless a window names its own.
    DuiLib::CPaintManagerUI::SetInstance(instance);
    if (resourceFolder && *resourceFolder) {
        std::wstring resources = resourceFolder;
        if (resources.back() != L'\\') resources += L'\\';
        DuiLib::CPaintManagerUI::SetResourcePath(resources.c_str());
    }

    // 1. The logic base and its module manager.
    const std::wstring logicBasePath = LibraryPath(logicBaseFile);
    // The altered search path makes Windows look for the library's own dependencies in that
    // library's folder instead of the host program's.
    m_logicBase = LoadLibraryExW(logicBasePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_logicBase) {
        Log("cannot load the logic base " + Narrow(logicBasePath));
        return kNoLogicBase;
    }
    auto createManager = Export<PFN_CreateModuleMgr>(m_logicBase, "CreateModuleMgr");
    // The call yields two things, the manager as its result and the sink through the pointer; both
    // are required below.
    m_manager = createManager ? createManager(&m_ipcSink) : nullptr;
    if (!m_manager || !m_ipcSink) {
        Log("the logic base gives no module manager");
        return kNoModuleManager;
    }

    // 2. The socket service and the inter-process module, both on this (the UI) thread.
    if (!CreateOwnerWindow(instance)) {
        Log("cannot create the owner window");
        return kNoOwnerWindow;
    }
    // The callback keeps a pointer to this frame, which stays valid because the frame is never
    // destroyed.
    if (!m_sockets.Create(instance, m_manager, [this](const std::string& line) { Log(line); })) {
        return kNoSocketService;
    }
    const std::wstring ipcPath = LibraryPath(kIpcLibrary);
    m_ipcLibrary = LoadLibraryExW(ipcPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    auto createIpc = m_ipcLibrary ? Export<PFN_CreateIpcModule>(m_ipcLibrary, "CreateIpcModule") : nullptr;
    XIpcBase* base = nullptr;
    IIpcModule* ports = nullptr;
    // The order of the tests matters: base is filled by createIpc and may be used only after that
    // call has succeeded.
    if (!createIpc || !createIpc(&base, &ports, m_owner) ||
        base->Init(static_cast<IIpcSink*>(m_ipcSink)) != 0) {
        Log("cannot start the inter-process module " + Narrow(ipcPath));
        return kNoIpcModule;
    }
    // The pointer is stored only after Init has succeeded, and from then on OwnerWindowProc routes
    // messages to the module.
    m_ipcBase = base;
    m_ipcPorts = ports;

    // 3. The manager loads the modules and starts the main module.
    if (m_manager->Init(&m_sockets, m_ipcPorts) != 0) {
        Log("the module manager did not start");
        return kManagerInitFailed;
    }
    return 0;
}

bool CClientFrame::PreTranslateMessage(MSG* msg) {
    // Return, Escape and the main window's filter live in the toolkit's pre-message filters.
    return msg && DuiLib::CPaintManagerUI::TranslateMessage(msg);
}

LRESULT CClientFrame::OnMainWindowMessage(UINT, WPARAM, LPARAM) { return 0; }

LRESULT CClientFrame::FrameCall(UINT, WPARAM, LPARAM) { return 0; }
