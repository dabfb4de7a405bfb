// The save dialog record through the system's own save dialog: the dialog takes the record,
// a name typed into it comes back whole, and its extension selects the encoder.
#include <atomic>
#include <thread>

#include "UiTestSupport.h"

using namespace FamilyUi;

namespace {

// Waits for the dialog of this process, types the name into its file name box and presses
// OK; cancels when the name cannot be typed. False when no dialog came.
bool AnswerSaveDialog(DWORD pid, const wchar_t* name) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 15000) {
        HWND dlg = nullptr;
        while ((dlg = FindWindowExW(nullptr, dlg, L"#32770", nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(dlg, &owner);
            if (owner == pid && IsWindowVisible(dlg)) break;
        }
        if (dlg) {
            Sleep(300);  // the dialog fills its controls after it shows
            HWND box = GetDlgItem(dlg, 0x47C);  // the file name combo box
            if (!box) box = GetDlgItem(dlg, 0x480);
            if (!box || !SetWindowTextW(box, name)) {
                PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
                return false;
            }
            PostMessageW(dlg, WM_COMMAND, IDOK, 0);
            return true;
        }
        Sleep(50);
    }
    return false;
}

}  // namespace

TEST(SaveDialog, TheChosenFileAndItsEncoder) {
    uitest::RecordingOwner owner(100, 100, 300, 200);
    const std::wstring folder = uitest::ProgramDir() + L"保存测试";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring target = folder + L"\\未命名图片.jpg";
    DeleteFileW(target.c_str());

    SaveFileDialog dlg;
    InitSaveFileDialog(dlg);
    SetSaveFilter(L"图像文件(*.jpg)\0*.jpg\0图像文件(*.bmp)\0*.bmp\0\0", dlg);
    wcscpy(dlg.defExt, L".jpg");
    wcscpy(dlg.file, L"未命名");
    dlg.ofn.hwndOwner = owner;
    dlg.ofn.lpstrTitle = L"保存图片";

    std::atomic<bool> answered{false};
    std::thread answer([&] { answered = AnswerSaveDialog(GetCurrentProcessId(), target.c_str()); });
    const BOOL chosen = GetSaveFileNameW(&dlg.ofn);
    answer.join();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(chosen) << "dialog error " << CommDlgExtendedError();
    EXPECT_EQ(GetChosenFile(dlg), target);
    const GUID jpeg = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    EXPECT_TRUE(IsEqualGUID(FindEncoderFormat(L"." + GetPathExt(GetChosenFile(dlg))), jpeg));
    RemoveDirectoryW(folder.c_str());
}
