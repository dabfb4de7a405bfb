// Hosting of an ActiveX control (a browser, a Flash player) in a native child window.
#pragma once
#include "UIControl.h"
#include <ole2.h>

namespace DuiLib {

class CActiveXCtrl;

// Creates the COM object when the window is ready (or at once when delay-create is off and
// the control is attached), and hands out its interfaces through GetControl.
class UILIB_API CActiveXUI : public CControlUI, public IMessageFilterUI {
    friend class CActiveXCtrl;
public:
    // Makes the object for a class id; tests install a factory instead of the registry.
    typedef HRESULT (*ObjectFactory)(REFCLSID clsid, IUnknown** ppUnk);
    static void SetObjectFactory(ObjectFactory pfn);

    CActiveXUI();
    virtual ~CActiveXUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    HWND GetHostWindow() const;
    bool IsDelayCreate() const;
    void SetDelayCreate(bool bDelayCreate = true);
    bool CreateControl(const CLSID clsid);
    // A class id string "{...}" or a ProgID.
    bool CreateControl(LPCTSTR pstrCLSID);
    // QueryInterface on the hosted object; false (and *ppRet NULL) when there is none.
    bool GetControl(const IID iid, LPVOID* ppRet);
    CLSID GetClisd() const;
    CDuiString GetModuleName() const;
    void SetModuleName(LPCTSTR pstrText);
    bool IsCreated() const;

    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetPos(RECT rc) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    void DoInit() override;

    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

protected:
    virtual void ReleaseControl();
    virtual bool DoCreateControl();

    CLSID m_clsid;
    CDuiString m_sModuleName;
    CDuiString m_sClsidText;
    bool m_bCreated;
    bool m_bDelayCreate;
    IUnknown* m_pUnk;
    CActiveXCtrl* m_pControl;
    HWND m_hwndHost;
};

} // namespace DuiLib
