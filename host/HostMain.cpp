// zqFamilyGroupExe: prepares COM, OLE, Rich Edit and GDI+ for the libraries it hosts, makes sure
// no older copy keeps running, hands its command line on through "CmdLine.txt", lets the client
// frame load the logic base, and runs the process's one message loop.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <gdiplus.h>

#include <clocale>
#include <string>

#include "host/HostStartup.h"
#include "host/ProcessFinder.h"
#include "platform/cliframe/IClientFrame.h"

namespace {

const wchar_t kExecutableName[] = L"zqFamilyGroupExe.exe";
const wchar_t kLogicBaseFile[] = L"zqHuxLogicBase.dll";
// How long the start waits for an ended copy to be gone before it writes "CmdLine.txt".
constexpr DWORD kEndedCopyWaitMs = 5000;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    // Narrow texts of the hosted libraries convert through the Chinese ANSI code page.
    if (!std::setlocale(LC_ALL, "chs")) std::setlocale(LC_ALL, ".936");
    const std::wstring line = commandLine ? commandLine : L"";

    CoInitialize(nullptr);
    OleInitialize(nullptr);
    const std::wstring folder = ProgramFolder();
    RegisterPictureServer(folder);
    HMODULE richEdit = LoadRichEdit();
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;   // version 1, no debug callback, thread and codecs on
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

    if (line.empty()) return 0;

    EndOtherCopies(kExecutableName, kEndedCopyWaitMs);
    WriteCommandLineFile(folder, line.c_str());

    IClientFrame* frame = CreateCliPFrm();
    if (!frame) return 0;
    const std::wstring resources = folder + L"\\ClientRes";
    if (frame->Initialize(instance, kLogicBaseFile, resources.c_str(), 0) != 0) return 0;

    MSG msg = {};
    // GetMessageW gives -1 only for invalid arguments; that must not spin the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!frame->PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    if (richEdit) FreeLibrary(richEdit);
    Gdiplus::GdiplusShutdown(gdiplusToken);
    OleUninitialize();
    CoUninitialize();
    return static_cast<int>(msg.wParam);
}
