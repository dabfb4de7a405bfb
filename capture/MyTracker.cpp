/*
 * Ties the pure rectangle arithmetic to a window: pens and cursors, painting, hit testing and the
 * modal drag loop. All of it works on m_rect, which the owner sets before drawing, testing or
 * tracking. A drag goes from HitTest to DragRect to AdjustRect, and each changed result is stored
 * in m_rect before the window is invalidated, so the next paint reads the new frame.
 */
#include "capture/MyTracker.h"

#include <windowsx.h>

#include "capture/resource.h"

namespace grablet {

TrackRect ToTrack(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT ToRect(const TrackRect& r) { return {r.left, r.top, r.right, r.bottom}; }

namespace {
bool SameRect(const RECT& a, const RECT& b) { return ToTrack(a) == ToTrack(b); }
}  // namespace

CMyTracker::CMyTracker(HINSTANCE resources) {
    m_nHandleSize = HandleSizeFromSetting(GetProfileIntW(L"windows", L"oleinplaceborderwidth", kDefaultHandleSize));
    // The minimum follows the handle size: handles of 4 give a selection of at least 8 by 8.
    m_sizeMin = {2 * m_nHandleSize, 2 * m_nHandleSize};
    auto load = [resources](int id) { return LoadCursorW(resources, MAKEINTRESOURCEW(id)); };
    // The array is indexed by hit code, and opposite handles share a cursor because they resize
    // along the same line.
    m_cursors[kHitTopLeft] = m_cursors[kHitBottomRight] = load(IDC_GRAB_NWSE);
    m_cursors[kHitTopRight] = m_cursors[kHitBottomLeft] = load(IDC_GRAB_NESW);
    m_cursors[kHitTop] = m_cursors[kHitBottom] = load(IDC_GRAB_NS);
    m_cursors[kHitLeft] = m_cursors[kHitRight] = load(IDC_GRAB_WE);
    m_cursors[kHitMiddle] = load(IDC_GRAB_MOVE);
    SetColor(m_colour);
}

CMyTracker::~CMyTracker() = default;

void CMyTracker::SetColor(COLORREF colour) {
    m_colour = colour;
    // A GDI pen keeps the colour it was created with, so both pens are made anew.
    m_solidPen = Pen(CreatePen(PS_SOLID, 1, colour));
    m_dottedPen = Pen(CreatePen(PS_DOT, 1, colour));
}

// The capture dialog paints the selection from its own picture: a new frame is only a
// region to repaint, erased because the painting happens in WM_ERASEBKGND.
void CMyTracker::DrawTrackerRect(const RECT* rect, HWND wnd) {
    const RECT area = ToRect(grablet::TrackerArea(ToTrack(*rect), GetHandleSize(rect)));
    InvalidateRect(wnd, &area, TRUE);
}

void CMyTracker::AdjustRect(int hit, RECT* rect) {
    TrackRect r = ToTrack(*rect);
    EnforceMinimum(r, hit, m_sizeMin.cx, m_sizeMin.cy, m_allowInvert);
    *rect = ToRect(r);
}

// A hook for derived trackers, called during a drag when m_rect already holds the new rectangle.
void CMyTracker::OnChangedRect(const RECT&) {}

unsigned CMyTracker::GetHandleMask() const { return HandleMask(ToTrack(m_rect), GetHandleSize(&m_rect)); }

// Drawing, hit testing and the repaint area all ask here, so an override changes them together;
// m_sizeMin does not follow it.
int CMyTracker::GetHandleSize(const RECT*) const { return m_nHandleSize; }

void CMyTracker::Draw(HDC dc) const {
    const TrackRect r = ToTrack(m_rect);
    const int size = GetHandleSize(&m_rect);
    // The solid line wins when both bits are set; with neither, no frame is drawn but handles
    // still may be.
    const HPEN pen = (m_nStyle & kSolidLine) ? m_solidPen.get() : (m_nStyle & kDottedLine) ? m_dottedPen.get() : nullptr;
    if (pen) {
        zq::SelectedObject usePen(dc, pen);
        // Rectangle also fills with the current brush; the null brush leaves the selected picture
        // visible.
        zq::SelectedObject noFill(dc, GetStockObject(NULL_BRUSH));
        const RECT f = ToRect(FrameRect(r));
        Rectangle(dc, f.left, f.top, f.right, f.bottom);
    }
    if (!(m_nStyle & (kResizeInside | kResizeOutside))) return;
    Brush fill(CreateSolidBrush(m_colour));
    const unsigned mask = GetHandleMask();
    for (int h = kHitTopLeft; h <= kHitLeft; ++h) {
        if (!(mask & (1u << h))) continue;
        const RECT hr = ToRect(HandleRect(r, h, size, m_nStyle));
        FillRect(dc, &hr, fill.get());
    }
}

int CMyTracker::HitTest(POINT client) const {
    return grablet::HitTest(ToTrack(m_rect), {client.x, client.y}, GetHandleSize(&m_rect), m_nStyle, GetHandleMask());
}

RECT CMyTracker::TrackerArea() const { return ToRect(grablet::TrackerArea(ToTrack(m_rect), GetHandleSize(&m_rect))); }

HCURSOR CMyTracker::CursorFor(int hit) const { return hit >= 0 && hit <= kHitMiddle ? m_cursors[hit] : nullptr; }

bool CMyTracker::SetCursor(HWND wnd, UINT nHitTest) const {
    if (nHitTest != HTCLIENT) return false;
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(wnd, &pt);
    const HCURSOR cursor = CursorFor(HitTest(pt));
    // Null here means no part was hit or its cursor did not load; the current cursor then stays.
    if (!cursor) return false;
    ::SetCursor(cursor);
    return true;
}

bool CMyTracker::Track(HWND wnd, POINT client, bool allowInvert) {
    const int hit = HitTest(client);
    if (hit < 0) return false;
    m_allowInvert = allowInvert;
    // Handles are found on the normalised rectangle, so the drag starts from it.
    const TrackRect start = Normalized(ToTrack(m_rect));
    m_rect = ToRect(start);
    SetCapture(wnd);
    bool cancelled = false, done = false;
    while (!done) {
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // the loop above must see it
            cancelled = true;
            break;
        }
        // The window sees every message first; the drag only looks at it afterwards.
        DispatchMessageW(&msg);
        // The handler just run may have released the capture, so this is checked before the
        // message can change the rectangle.
        if (GetCapture() != wnd) {
            cancelled = true;
            break;
        }
        switch (msg.message) {
            case WM_MOUSEMOVE:
            case WM_LBUTTONUP: {
                POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
                // Mouse coordinates are relative to the window the message was sent to, while the
                // drag is measured in wnd's.
                if (msg.hwnd != wnd) MapWindowPoints(msg.hwnd, wnd, &pt, 1);
                // Each step is worked out from the start rectangle, not the last one, so an edge
                // held back by the minimum meets the pointer again when it returns.
                RECT next = ToRect(DragRect(start, hit, {client.x, client.y}, {pt.x, pt.y}));
                AdjustRect(hit, &next);
                if (!SameRect(next, m_rect)) {
                    const RECT old = m_rect;
                    m_rect = next;
                    DrawTrackerRect(&m_rect, wnd);
                    OnChangedRect(old);
                }
                // The release position has been applied above, so the final rectangle matches
                // where the button went up.
                done = msg.message == WM_LBUTTONUP;
                break;
            }
            case WM_KEYDOWN:
                if (msg.wParam == VK_ESCAPE) cancelled = done = true;
                break;
            case WM_RBUTTONDOWN:
                cancelled = done = true;
                break;
            default:
                break;
        }
    }
    if (GetCapture() == wnd) ReleaseCapture();
    const RECT startRect = ToRect(start);
    if (cancelled) {
        // Both areas are invalidated, the abandoned one to erase its frame and the restored one to
        // show it again.
        if (!SameRect(m_rect, startRect)) {
            DrawTrackerRect(&m_rect, wnd);
            m_rect = startRect;
            DrawTrackerRect(&m_rect, wnd);
        }
        return false;
    }
    if (!allowInvert) m_rect = ToRect(Normalized(ToTrack(m_rect)));
    // The comparison is with the normalised start, so merely turning a reversed rectangle round
    // does not count as a change.
    return !SameRect(m_rect, startRect);
}

}  // namespace grablet
