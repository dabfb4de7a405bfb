// Skin markup (parsed with TinyXML into a small tree of our own) and the dialog builder
// that turns it into controls.
#pragma once
#include "UIControl.h"
#include <memory>

namespace DuiLib {

class UILIB_API CMarkupNode {
public:
    CDuiString GetName() const { return m_sName; }
    bool HasAttribute(LPCTSTR pstrName) const;
    LPCTSTR GetAttributeValue(LPCTSTR pstrName) const;  // NULL when absent
    int GetAttributeCount() const { return (int)m_attrs.size(); }
    LPCTSTR GetAttributeName(int i) const;
    LPCTSTR GetAttributeValue(int i) const;
    int GetChildCount() const { return (int)m_children.size(); }
    const CMarkupNode* GetChild(int i) const;

    CDuiString m_sName;
    std::vector<std::pair<CDuiString, CDuiString>> m_attrs;
    std::vector<CMarkupNode> m_children;
};

class UILIB_API CMarkup {
public:
    CMarkup();
    ~CMarkup();
    // A file name relative to the resource path, a full path, or XML text starting with '<'.
    // Files are UTF-8 (with or without BOM) or UTF-16 with BOM.
    bool Load(LPCTSTR pstrXmlOrFile);
    bool LoadFromString(LPCTSTR pstrXml);
    bool LoadFromUtf8(const char* pUtf8, size_t len);
    void Release();
    bool IsValid() const;
    const CMarkupNode* GetRoot() const;
    CDuiString GetLastErrorMessage() const;

private:
    std::shared_ptr<const CMarkupNode> m_root;
    CDuiString m_sError;
};

class UILIB_API CDialogBuilder {
public:
    CDialogBuilder();
    ~CDialogBuilder();
    // Builds the tree of a skin. type is NULL, 0 or "xml". With pManager the window element
    // and the resources go to it and class defaults are applied; without one the tree is
    // still built and resolves fonts, images and defaults once attached. NULL on failure.
    CControlUI* Create(STRINGorID xml, STRINGorID type = (UINT)0, IDialogBuilderCallback* pCallback = NULL,
                       CPaintManagerUI* pManager = NULL, CControlUI* pParent = NULL);
    // Builds again from the markup already held (no file read).
    CControlUI* Create(IDialogBuilderCallback* pCallback = NULL, CPaintManagerUI* pManager = NULL,
                       CControlUI* pParent = NULL);
    CMarkup* GetMarkup();
    void GetLastErrorMessage(LPTSTR pstrMessage, SIZE_T cchMax) const;

    // Makes a built-in control from its element name ("Button", "VerticalLayout", ...).
    static CControlUI* CreateBuiltinControl(LPCTSTR pstrClass);
    // Drops the process-wide cache of parsed skin files.
    static void ClearCache();

private:
    CControlUI* Parse(const CMarkupNode* pRoot, CControlUI* pParent, CPaintManagerUI* pManager);
    CMarkup m_xml;
    IDialogBuilderCallback* m_pCallback;
};

} // namespace DuiLib
