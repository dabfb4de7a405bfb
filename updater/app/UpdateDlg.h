// The progress window of the updater: reads the settings from the command line or a settings
// file, waits for the caller's window to close, runs the update worker and shows its status
// and progress until it ends; its exit code becomes the program's.
#pragma once
#include <windows.h>

#include <string>

#include "updater/PackFiles.h"
#include "updater/UpdateLog.h"
#include "updater/UpdateShared.h"
#include "updater/app/DibImage.h"
#include "updater/app/SkinControls.h"
#include "updater/app/WinLayer.h"

extern char g_szExtra[260];   // the -s value: kept, not used
extern HWND g_hCallerWnd;     // the caller's window from -h, or null

// How long the window waits for the caller's window to close, and how often it looks.
extern DWORD g_dwCallerWaitTimeoutMs;   // 50,000 ms
extern DWORD g_dwCallerWaitCheckMs;     // 100 ms

class CUpDateDlg : public CDialogBase, public IDecryptCallBack {
public:
    // `commandLine` is the whole command line with the program name; null takes the
    // process's own.
    explicit CUpDateDlg(HINSTANCE instance, const char* commandLine = nullptr);
    ~CUpDateDlg() override;

    // Runs the window until it ends; returns the exit code its quit message carried.
    int DoModal();

    // Progress of the pack steps, from the worker thread.
    void OnProgress(int id, int percent) override;

    CImgProgress& Progress() { return m_progress; }
    BzButton& CancelButton() { return m_btnCancel; }

protected:
    BOOL OnInitDialog() override;
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override;

private:
    bool ReadSettings(std::string& error);
    bool ReadSettingsFile(const std::string& name, std::string& error);
    void SetupWindowRegion(COLORREF key);
    void OnPaint();
    void Paint(HDC dc);
    void OnTimer();
    void OnLButtonDown(int x, int y);
    void OnCancelUpdate();
    void StopWorker();

    std::string m_commandLine;
    std::string m_settingsPath;
    HICON m_hIcon = nullptr;
    CWindowBase m_fileText;          // control 1003: bound, not used
    CImgProgress m_progress;
    CDibImage m_imgBack;
    GdiObject<HBITMAP> m_hbmRegion;
    CTransparentStatic m_label;
    BzButton m_btnCancel;
    UniqueHandle m_hThread;
    CFileOperator m_log;
};
