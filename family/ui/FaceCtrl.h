// The face grid of the picker: a page of 8 x 15 cells, a hover frame, a zoom box showing the
// hovered face large and animated, and a "click" notification with the cell index.
#pragma once
#include <memory>
#include <vector>

#include "UIlib.h"
#include "family/ui/AnimatedPicture.h"
#include "family/ui/FaceTable.h"

namespace FamilyUi {

class CFaceCtrl : public DuiLib::CControlUI {
public:
    static constexpr UINT kAnimationTimer = 1000;

    CFaceCtrl();

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

    void SetLineColor(COLORREF c) { m_lineColor = c; }
    void SetHoverColor(COLORREF c) { m_hoverColor = c; }
    void SetZoomBorderColor(COLORREF c) { m_zoomBorderColor = c; }
    void SetGrid(int rows, int columns) { m_rows = rows; m_columns = columns; }
    void SetCellSize(int cx, int cy) { m_cellWidth = cx; m_cellHeight = cy; }
    void SetZoomSize(int cx, int cy) { m_zoomWidth = cx; m_zoomHeight = cy; }
    // Not owned. Computes the page count and loads page 0.
    void SetFaceTable(const FaceTable* table);
    // The picker's whole set-up: the colours and sizes of the grid, then the table.
    void Setup(const FaceTable* table);

    int GetPageCount() const { return m_pageCount; }
    int GetCurrentPage() const { return m_currentPage; }
    int GetHoveredCell() const { return m_hoveredCell; }
    int GetAnimationFrame() const { return m_frame; }
    RECT GetZoomRect() const { return m_zoomRect; }
    int GetPictureCount() const { return static_cast<int>(m_pictures.size()); }
    // The face drawn in a cell of the page (null beyond the loaded pictures).
    const FaceItem* GetCellFace(int cell) const;
    RECT GetCellRect(int cell) const;
    int HitTest(POINT pt) const;

private:
    struct PagePicture {
        size_t faceIndex;
        std::unique_ptr<AnimatedPicture> picture;
    };
    void LoadPage(int page);
    void PlaceZoomBox(int x);
    void StopTooltip();
    void DrawFitted(HDC hDC, AnimatedPicture& picture, const RECT& box, int frame);
    void OnMouseMove(POINT pt);
    void OnTimer();

    COLORREF m_lineColor;
    COLORREF m_hoverColor;
    COLORREF m_zoomBorderColor;
    int m_rows, m_columns;
    int m_cellWidth, m_cellHeight;
    int m_zoomWidth, m_zoomHeight;
    int m_currentPage;
    int m_pageCount;
    int m_hoveredCell;
    int m_frame;
    RECT m_zoomRect;
    const FaceTable* m_table;
    std::vector<PagePicture> m_pictures;
};

}  // namespace FamilyUi
