#include "family/ui/ButtonExUI.h"

using namespace DuiLib;

namespace FamilyUi {

LPCTSTR CButtonExUI::GetClass() const { return L"ButtonExUI"; }

LPVOID CButtonExUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"ButtonEx") == 0) return this;
    return CButtonUI::GetInterface(pstrName);
}

void CButtonExUI::SetIconImage(LPCTSTR image) {
    m_sIconImage = image;
    Invalidate();
}

void CButtonExUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && wcscmp(pstrName, L"iconimage") == 0) SetIconImage(pstrValue);
    else CButtonUI::SetAttribute(pstrName, pstrValue);
}

void CButtonExUI::PaintStatusImage(HDC hDC) {
    CButtonUI::PaintStatusImage(hDC);
    if (m_sIconImage.IsEmpty()) return;
    const RECT saved = m_rcItem;
    if (m_uButtonState & UISTATE_PUSHED) ::OffsetRect(&m_rcItem, 1, 1);
    // An icon that cannot be drawn is dropped, so it is not decoded again at every paint.
    if (!DrawImage(hDC, m_sIconImage)) m_sIconImage.Empty();
    m_rcItem = saved;
}

}  // namespace FamilyUi
