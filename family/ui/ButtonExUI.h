// A toolkit button that draws an extra icon over its status image, moved by a pixel while
// pushed (the picture bar's buttons).
#pragma once
#include "UIlib.h"

namespace FamilyUi {

class CButtonExUI : public DuiLib::CButtonUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;

    LPCTSTR GetIconImage() const { return m_sIconImage; }
    void SetIconImage(LPCTSTR image);

private:
    DuiLib::CDuiString m_sIconImage;
};

}  // namespace FamilyUi
