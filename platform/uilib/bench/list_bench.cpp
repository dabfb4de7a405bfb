// A 10,000-row family-style list (each row: a container with an icon, a label and a
// button) built, laid out, painted and scrolled end to end, against a bare owner-data
// list view doing the same on the same machine.
#include "UIlib.h"
#include <psapi.h>
#include <cstdio>
#include <string>

using namespace DuiLib;

namespace {

// Times a list of real row controls and a virtual list view through the same phases, then prints
// both with their ratios. main runs BenchListView first and BenchToolkit second; each returns a
// Times, cut into phases by successive Now() readings. Repaints are forced with UpdateWindow,
// which paints before it returns, so the drawing lands in the phase that asked for it. The toolkit
// run builds a control tree for every row and measures heap use, while the list view holds a row
// count and asks HostProc for the text.
const int kRows = 10000;
// Has to match the height in BenchToolkit's row template, since the toolkit scroll step is
// computed from it: 30 * 10 = 300 pixels. The list view run reads its actual row height back
// instead.
const int kRowHeight = 30;
const int kRowsPerStep = 10;  // each scroll step moves ten rows, then repaints
const int kWidth = 300, kHeight = 600;

// Milliseconds on an arbitrary time base, so just differences are meaningful. The counter
// frequency is fixed while the system runs and is fetched once: at 10,000,000 ticks a second,
// 25,000 ticks make 2.5 ms.
double Now() {
    static LARGE_INTEGER f = {};
    if (!f.QuadPart) ::QueryPerformanceFrequency(&f);
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)f.QuadPart;
}

// Bytes committed on the process heaps (Wine does not report private bytes).
SIZE_T HeapBytes() {
    SIZE_T total = 0;
    HANDLE heaps[64];
    DWORD n = ::GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < n && i < 64; ++i) {
        // HeapWalk starts at the beginning of a heap when lpData is null, so each heap needs a
        // freshly zeroed entry.
        PROCESS_HEAP_ENTRY e = {};
        ::HeapLock(heaps[i]);
        // The heap stays locked for the whole walk so that no other thread changes it between
        // steps. Free blocks and region entries are skipped by the busy test.
        while (::HeapWalk(heaps[i], &e))
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += e.cbData;
        ::HeapUnlock(heaps[i]);
    }
    return total;
}

// Drains the queue and returns once it is empty; GetMessage would block there. Both runs call it
// before their first Now(), so messages left from creating the window are not charged to the
// build.
void Pump() {
    MSG msg;
    while (::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

struct Times {
    double build = 0, layout = 0, paint = 0, scroll = 0;
    int steps = 0;
    double Total() const { return build + layout + paint + scroll; }
};

// Builds its control tree during WM_CREATE, so m_list is usable as soon as Create returns.
class ListWindow : public CWindowWnd {
public:
    LPCTSTR GetWindowClassName() const override { return L"ZqBenchListWnd"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            m_pm.Init(m_hWnd);
            auto* root = new CVerticalLayoutUI;
            m_list = new DeskListUI;
            m_list->EnableScrollBar(true, false);
            m_list->SetFixedColumns(1);
            root->Add(m_list);
            m_pm.AttachDialog(root);
            return 0;
        }
        LRESULT lRes = 0;
        // A true result means the manager finished the message and lRes holds the answer;
        // everything else goes on to the base class.
        if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
    CPaintManagerUI m_pm;
    DeskListUI* m_list = nullptr;
};

Times BenchToolkit(SIZE_T& bytesPerRow) {
    Times t;
    ListWindow w;
    w.Create(NULL, L"toolkit", WS_POPUP | WS_VISIBLE, 0, 0, 0, kWidth, kHeight);
    Pump();
    const wchar_t* rowXml =
        L"<HorizontalLayout height=\"30\"><Label name=\"icon\" width=\"20\" bkcolor=\"#FFFFB300\"/>"
        L"<Label name=\"name\"/><Button name=\"join\" width=\"50\" text=\"加入\" bordercolor=\"#FF8090A0\" bordersize=\"1\"/>"
        L"</HorizontalLayout>";
    // Rows come from a template file, as the system builds them (parsed once, then cached).
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPath(MAX_PATH, dir);
    std::wstring file = std::wstring(dir) + L"zq_bench_row.xml";
    {
        // Length -1 makes the count include the terminating null, which is why WriteFile below is
        // given size() - 1 bytes.
        int n = ::WideCharToMultiByte(CP_UTF8, 0, rowXml, -1, NULL, 0, NULL, NULL);
        std::string utf8((size_t)n, '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, rowXml, -1, &utf8[0], n, NULL, NULL);
        HANDLE h = ::CreateFile(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        DWORD written = 0;
        ::WriteFile(h, utf8.data(), (DWORD)(utf8.size() - 1), &written, NULL);
        ::CloseHandle(h);
    }
    // Taken after the block above has released its conversion buffer, and before t0 so that the
    // heap walk is not timed as building.
    SIZE_T before = HeapBytes();
    double t0 = Now();
    for (int i = 0; i < kRows; ++i) {
        CDialogBuilder b;
        CControlUI* row = b.Create(file.c_str());
        wchar_t name[32];
        swprintf(name, 32, L"家族 %d", i);
        // Index 1 is the name label: the template's children are icon, name, join in that order.
        // Reordering the template means changing this index.
        static_cast<CContainerUI*>(row)->GetItemAt(1)->SetText(name);
        w.m_list->Add(row);
    }
    double t1 = Now();
    // Forces the layout now, so that it gets its own phase and is not done inside the first paint.
    w.m_pm.UpdateLayout();
    double t2 = Now();
    ::InvalidateRect(w.GetHWND(), NULL, FALSE);
    ::UpdateWindow(w.GetHWND());
    double t3 = Now();
    // Read after the first paint, so memory allocated by layout and painting counts as well as the
    // controls themselves.
    bytesPerRow = (HeapBytes() - before) / kRows;
    CScrollBarUI* sb = w.m_list->GetVerticalScrollBar();
    int range = sb->GetScrollRange();
    // The last step is clamped to the range: a range of 1000 gives positions 300, 600, 900, 1000,
    // four steps. A range of 0 still makes one step.
    for (int pos = kRowHeight * kRowsPerStep; ; pos += kRowHeight * kRowsPerStep) {
        w.m_list->SetScrollPos(SIZE{0, pos > range ? range : pos});
        ::UpdateWindow(w.GetHWND());
        ++t.steps;
        if (pos >= range) break;
    }
    double t4 = Now();
    t.build = t1 - t0;
    t.layout = t2 - t1;
    t.paint = t3 - t2;
    t.scroll = t4 - t3;
    ::DestroyWindow(w.GetHWND());
    return t;
}

// The list view sends its notifications to its parent, so this window procedure supplies the rows
// on demand.
LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NOTIFY) {
        NMHDR* hdr = (NMHDR*)lp;
        if (hdr->code == LVN_GETDISPINFOW) {
            NMLVDISPINFOW* di = (NMLVDISPINFOW*)lp;
            // The list view reads the text through pszText after this procedure has returned, so
            // the buffer must outlive the call.
            static wchar_t buf[32];
            if (di->item.mask & LVIF_TEXT) {
                if (di->item.iSubItem == 0) swprintf(buf, 32, L"家族 %d", di->item.iItem);
                else lstrcpyW(buf, L"加入");
                di->item.pszText = buf;
            }
            if (di->item.mask & LVIF_IMAGE) di->item.iImage = 0;
            return 0;
        }
    }
    return ::DefWindowProc(h, m, wp, lp);
}

Times BenchListView() {
    Times t;
    WNDCLASS wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = ::GetModuleHandle(NULL);
    wc.lpszClassName = L"ZqBenchLvHost";
    ::RegisterClass(&wc);
    HWND host = ::CreateWindowEx(0, wc.lpszClassName, L"lv", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, NULL, NULL,
                                 wc.hInstance, NULL);
    Pump();
    double t0 = Now();
    HWND lv = ::CreateWindowEx(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER,
                               0, 0, kWidth, kHeight, host, NULL, wc.hInstance, NULL);
    // In report view the small image height sets a minimum row height; 28 pixels brings the rows
    // near kRowHeight.
    HIMAGELIST il = ImageList_Create(20, kRowHeight - 2, ILC_COLOR32, 1, 1);
    HDC dc = ::GetDC(host);
    HBITMAP bmp = ::CreateCompatibleBitmap(dc, 20, kRowHeight - 2);
    ::ReleaseDC(host, dc);
    // The image list copies the bitmap, so it can be deleted straight away.
    ImageList_Add(il, bmp, NULL);
    ::DeleteObject(bmp);
    ListView_SetImageList(lv, il, LVSIL_SMALL);
    LVCOLUMNW col = {};
    col.mask = LVCF_WIDTH;
    // Columns of 230 and 50 leave 20 of the 300 pixels for the vertical scroll bar.
    col.cx = kWidth - 70;
    ::SendMessage(lv, LVM_INSERTCOLUMNW, 0, (LPARAM)&col);
    col.cx = 50;
    ::SendMessage(lv, LVM_INSERTCOLUMNW, 1, (LPARAM)&col);
    ListView_SetItemCountEx(lv, kRows, 0);
    double t1 = Now();
    ::InvalidateRect(lv, NULL, FALSE);
    ::UpdateWindow(lv);
    double t2 = Now();
    RECT rc = {};
    ListView_GetItemRect(lv, 0, &rc, LVIR_BOUNDS);
    int rowHeight = rc.bottom - rc.top;
    int visible = ListView_GetCountPerPage(lv);
    // Rounds up so that a partial last step counts: 20 visible rows give (9980 + 9) / 10 = 998
    // steps, 15 give 999.
    int steps = (kRows - visible + kRowsPerStep - 1) / kRowsPerStep;
    for (int i = 0; i < steps; ++i) {
        ListView_Scroll(lv, 0, rowHeight * kRowsPerStep);
        ::UpdateWindow(lv);
        ++t.steps;
    }
    double t3 = Now();
    t.build = t1 - t0;
    // The list view has no separate layout call to time, so the column stays 0.
    t.layout = 0;
    t.paint = t2 - t1;
    t.scroll = t3 - t2;
    ::DestroyWindow(host);
    ImageList_Destroy(il);
    return t;
}

} // namespace

int main() {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    SIZE_T perRow = 0;
    Times lv = BenchListView();
    Times tk = BenchToolkit(perRow);
    std::printf("rows: %d, window %dx%d\n", kRows, kWidth, kHeight);
    std::printf("%-24s %10s %10s %10s %12s %10s\n", "", "build ms", "layout ms", "paint ms", "scroll ms", "total ms");
    std::printf("%-24s %10.1f %10.1f %10.1f %12.1f %10.1f  (%d steps)\n", "toolkit DeskListUI", tk.build, tk.layout,
                tk.paint, tk.scroll, tk.Total(), tk.steps);
    std::printf("%-24s %10.1f %10.1f %10.1f %12.1f %10.1f  (%d steps)\n", "owner-data list view", lv.build, lv.layout,
                lv.paint, lv.scroll, lv.Total(), lv.steps);
    // Run totals are divided by their own step counts, as the two runs may differ in steps.
    double perStepTk = tk.scroll / (tk.steps ? tk.steps : 1), perStepLv = lv.scroll / (lv.steps ? lv.steps : 1);
    std::printf("scroll per step: toolkit %.3f ms, list view %.3f ms, ratio %.2f (goal <= 2)\n", perStepTk, perStepLv,
                perStepLv > 0 ? perStepTk / perStepLv : 0.0);
    std::printf("total ratio (build+layout+paint+scroll): %.2f\n", lv.Total() > 0 ? tk.Total() / lv.Total() : 0.0);
    std::printf("memory per row (toolkit): %u bytes\n", (unsigned)perRow);
    // The goal is printed but not enforced: the exit code is 0 whatever the ratios are.
    return 0;
}
