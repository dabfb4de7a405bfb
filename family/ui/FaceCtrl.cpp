/*
 * Shows one page of faces as a grid and enlarges the hovered one in an animated zoom box.
 * SetFaceTable loads the page's pictures, and a cell number is an index into that list, not into
 * the table. Mouse moves set the hovered cell, place the zoom box and start a timer; each tick
 * advances m_frame and asks for a repaint, and DoPaint draws from this state. The table is only
 * pointed to, so it must outlive its use here and keep its order while a page is loaded.
 */
#include "family/ui/FaceCtrl.h"

#include "common/WinHandles.h"

using namespace DuiLib;

namespace FamilyUi {

namespace {
// SetGrid does not change this number, so rows times columns has to stay at 120 for a page to fill
// the grid exactly.
constexpr int kPageSize = 120;  // 8 rows of 15: the grid's fixed page

void FrameRect1(HDC hDC, const RECT& rc, COLORREF color) {
    zq::UniquePen pen(CreatePen(PS_SOLID, 1, color));
    zq::SelectedObject usePen(hDC, pen.get());
    // Rectangle also fills with the current brush; the null brush keeps what is already drawn
    // inside the frame.
    zq::SelectedObject noFill(hDC, GetStockObject(NULL_BRUSH));
    Rectangle(hDC, rc.left, rc.top, rc.right, rc.bottom);
}
}  // namespace

// The line, hover and zoom border colours reach CreatePen unchanged as COLORREF, with blue in the
// high byte, so 0xFF0000 is blue.
CFaceCtrl::CFaceCtrl()
    : m_lineColor(0xF6E6DF), m_hoverColor(0xFF0000), m_zoomBorderColor(0xFF8A00), m_rows(8), m_columns(15),
      m_cellWidth(28), m_cellHeight(28), m_zoomWidth(84), m_zoomHeight(84), m_currentPage(0), m_pageCount(0),
      m_hoveredCell(-1), m_frame(0), m_zoomRect{0, 0, 0, 0}, m_table(nullptr) {
    m_dwBackColor = 0xFFFFFF;
}

LPCTSTR CFaceCtrl::GetClass() const { return L"FaceCtrl"; }

LPVOID CFaceCtrl::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"FaceCtrl") == 0) return this;
    return CControlUI::GetInterface(pstrName);
}

void CFaceCtrl::Setup(const FaceTable* table) {
    SetBkColor(0xFFFFFF);
    SetLineColor(0xF6E6DF);
    SetHoverColor(0xFF0000);
    SetZoomBorderColor(0xFF8A00);
    SetGrid(8, 15);
    SetCellSize(28, 28);
    SetZoomSize(84, 84);
    SetFaceTable(table);
}

void CFaceCtrl::SetFaceTable(const FaceTable* table) {
    m_table = table;
    const int faces = table ? static_cast<int>(table->FaceCount()) : 0;
    // Rounds up: 120 faces make one page, 121 make two, and an empty or null table makes none.
    m_pageCount = (faces + kPageSize - 1) / kPageSize;
    LoadPage(0);
}

void CFaceCtrl::LoadPage(int page) {
    // The hovered cell indexes this list, so both are reset together, and before the table check
    // so that a null table leaves an empty page.
    m_pictures.clear();
    m_hoveredCell = -1;
    m_frame = 0;
    m_currentPage = page;
    if (!m_table) return;
    const size_t first = static_cast<size_t>(page) * kPageSize;
    for (size_t i = first; i < first + kPageSize && i < m_table->FaceCount(); ++i) {
        auto picture = std::make_unique<AnimatedPicture>();
        // A face whose picture does not load is left out; the later faces move up a cell.
        if (picture->Load(m_table->At(i)->file)) m_pictures.push_back(PagePicture{i, std::move(picture)});
    }
    Invalidate();
}

const FaceItem* CFaceCtrl::GetCellFace(int cell) const {
    if (!m_table || cell < 0 || cell >= static_cast<int>(m_pictures.size())) return nullptr;
    // Goes through the stored index because skipped faces shift the cells: if face 3 did not load,
    // cell 3 holds face 4.
    return m_table->At(m_pictures[cell].faceIndex);
}

RECT CFaceCtrl::GetCellRect(int cell) const {
    // With 15 columns, cell 17 is row 1, column 2, so at 28 x 28 it starts 56 right of and 28
    // below the control's corner. The column count must not be zero.
    const int row = cell / m_columns, column = cell % m_columns;
    RECT rc;
    rc.left = m_rcItem.left + column * m_cellWidth;
    rc.top = m_rcItem.top + row * m_cellHeight;
    rc.right = rc.left + m_cellWidth;
    rc.bottom = rc.top + m_cellHeight;
    return rc;
}

int CFaceCtrl::HitTest(POINT pt) const {
    const int cells = static_cast<int>(m_pictures.size());
    for (int k = 0; k < cells; ++k) {
        const RECT rc = GetCellRect(k);
        // PtInRect leaves out the right and bottom edges, so a point on a shared edge belongs to
        // one cell only. Cells without a picture are not tested and give -1.
        if (PtInRect(&rc, pt)) return k;
    }
    return -1;
}

void CFaceCtrl::PlaceZoomBox(int x) {
    const int width = m_rcItem.right - m_rcItem.left;
    // Measured from the control's own left edge, so the box avoids the cursor wherever the
    // grid stands in its window.
    if (x - m_rcItem.left < width / 2) {
        // In a control 420 wide, a cursor at 100 is in the left half, so an 84 wide box spans 336
        // to 420.
        m_zoomRect = RECT{m_rcItem.right - m_zoomWidth, m_rcItem.top + 1, m_rcItem.right,
                          m_rcItem.top + 1 + m_zoomHeight};
    } else {
        m_zoomRect = RECT{m_rcItem.left + 1, m_rcItem.top + 1, m_rcItem.left + 1 + m_zoomWidth,
                          m_rcItem.top + 1 + m_zoomHeight};
    }
}

void CFaceCtrl::StopTooltip() {
    if (!m_pManager || !m_pManager->GetPaintWindow()) return;
    HWND tip = m_pManager->GetTooltipWindow();
    if (!tip) return;
    TOOLINFO ti = {};
    ti.cbSize = sizeof(ti);
    ti.hwnd = m_pManager->GetPaintWindow();
    ti.uId = reinterpret_cast<UINT_PTR>(ti.hwnd);
    ::SendMessage(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
}

void CFaceCtrl::OnMouseMove(POINT pt) {
    const int cell = HitTest(pt);
    // Moves within the same cell stop here; otherwise each one would restart the animation at
    // frame 0.
    if (cell == m_hoveredCell) return;
    SetToolTip(L"");
    StopTooltip();
    if (m_pManager) m_pManager->KillTimer(this, kAnimationTimer);
    m_frame = 0;
    m_hoveredCell = cell;
    if (const FaceItem* face = GetCellFace(cell)) {
        if (m_pManager && m_pManager->GetPaintWindow()) {
            if (HWND tip = m_pManager->GetTooltipWindow()) ::SendMessage(tip, TTM_ACTIVATE, TRUE, 0);
        }
        SetToolTip(face->tip.c_str());
        PlaceZoomBox(pt.x);
        AnimatedPicture& picture = *m_pictures[cell].picture;
        // The delay of a picture with several frames is at least 100, so the timer never gets a
        // zero interval.
        if (picture.GetFrameCount() > 1 && m_pManager)
            m_pManager->SetTimer(this, kAnimationTimer, picture.GetFrameDelay(0));
    }
    Invalidate();
}

void CFaceCtrl::OnTimer() {
    // Each tick ends the timer and sets a new one, because every frame has its own delay. With
    // three frames m_frame runs 0, 1, 2, 0.
    if (m_pManager) m_pManager->KillTimer(this, kAnimationTimer);
    if (m_hoveredCell < 0 || m_hoveredCell >= static_cast<int>(m_pictures.size())) return;
    AnimatedPicture& picture = *m_pictures[m_hoveredCell].picture;
    if (picture.GetFrameCount() < 2) return;
    ++m_frame;
    if (m_frame >= static_cast<int>(picture.GetFrameCount())) m_frame = 0;
    if (m_pManager) m_pManager->SetTimer(this, kAnimationTimer, picture.GetFrameDelay(m_frame));
    Invalidate();
}

void CFaceCtrl::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_MOUSEMOVE:
        OnMouseMove(event.ptMouse);
        return;
    case UIEVENT_MOUSELEAVE:
        // The animation timer may still be running; its next tick finds no hovered cell and ends
        // without setting a new one.
        m_hoveredCell = -1;
        Invalidate();
        return;
    case UIEVENT_BUTTONDOWN: {
        const int cell = HitTest(event.ptMouse);
        // The cell number travels as the last argument; the receiver can turn it into a face with
        // GetCellFace.
        if (cell >= 0 && m_pManager) m_pManager->SendNotify(this, L"click", 0, cell);
        return;
    }
    case UIEVENT_TIMER:
        if (event.wParam == kAnimationTimer) {
            OnTimer();
            return;
        }
        break;
    case UIEVENT_SETFOCUS:
        m_bFocused = true;
        return;
    case UIEVENT_KILLFOCUS:
        m_bFocused = false;
        return;
    default:
        break;
    }
    CControlUI::DoEvent(event);
}

void CFaceCtrl::DrawFitted(HDC hDC, AnimatedPicture& picture, const RECT& box, int frame) {
    const int boxW = box.right - box.left, boxH = box.bottom - box.top;
    SIZE size = picture.GetSize();
    // Pictures are shrunk but not enlarged, each side on its own. In a box 28 wide, a 40 wide
    // picture becomes 26 and starts at 1, while a 24 wide one keeps its size and starts at 2.
    if (size.cx > boxW) size.cx = boxW - 2;
    if (size.cy > boxH) size.cy = boxH - 2;
    RECT dst;
    dst.left = box.left + (boxW - size.cx + 1) / 2;
    dst.top = box.top + (boxH - size.cy + 1) / 2;
    dst.right = dst.left + size.cx;
    dst.bottom = dst.top + size.cy;
    picture.Draw(frame, dst, hDC);
}

void CFaceCtrl::DoPaint(HDC hDC, const RECT& rcPaint) {
    // Leaves before SaveDC when nothing of the control needs painting, so each SaveDC has its
    // RestoreDC, which also removes the clip set below.
    if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    const int saved = SaveDC(hDC);
    IntersectClipRect(hDC, m_rcPaint.left, m_rcPaint.top, m_rcPaint.right, m_rcPaint.bottom);
    PaintBkColor(hDC);
    {
        zq::UniquePen pen(CreatePen(PS_SOLID, 1, m_lineColor));
        zq::SelectedObject usePen(hDC, pen.get());
        for (int i = 0; i < m_rows; ++i) {
            const int y = m_rcItem.top + i * m_cellHeight;
            MoveToEx(hDC, m_rcItem.left, y, nullptr);
            LineTo(hDC, m_rcItem.right, y);
        }
        for (int i = 0; i < m_columns; ++i) {
            const int x = m_rcItem.left + i * m_cellWidth;
            MoveToEx(hDC, x, m_rcItem.top, nullptr);
            LineTo(hDC, x, m_rcItem.bottom);
        }
    }
    PaintBorder(hDC);
    // Frame 0 is passed explicitly because the zoom box draws from the same picture object and
    // leaves it on another frame.
    for (size_t k = 0; k < m_pictures.size(); ++k) DrawFitted(hDC, *m_pictures[k].picture, GetCellRect((int)k), 0);
    if (m_hoveredCell >= 0 && m_hoveredCell < static_cast<int>(m_pictures.size())) {
        RECT cell = GetCellRect(m_hoveredCell);
        // Grid lines run along the cell's left and top edges, and Rectangle leaves out right and
        // bottom, so the frame fits between the lines: 1 to 27 in a cell of 28.
        FrameRect1(hDC, RECT{cell.left + 1, cell.top + 1, cell.right, cell.bottom}, m_hoverColor);
        zq::UniqueBrush fill(CreateSolidBrush(ArgbToColorRef(m_dwBackColor & 0x00FFFFFF)));
        // Drawn after all the cells, since the zoom box covers some of them.
        FillRect(hDC, &m_zoomRect, fill.get());
        FrameRect1(hDC, m_zoomRect, m_zoomBorderColor);
        DrawFitted(hDC, *m_pictures[m_hoveredCell].picture, m_zoomRect, m_frame);
    }
    RestoreDC(hDC, saved);
}

}  // namespace FamilyUi
