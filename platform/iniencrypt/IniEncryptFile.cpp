// Recording stand-in of the enciphered-INI library, used only by tests of the logic base's
// library path. It keeps plain INI files (through the Win32 profile functions) and records
// every call it receives, so a test can see exactly what the logic base passed.
#include <windows.h>

#include <mutex>
#include <string>

#include "platform/iniencrypt/IniEncryptFileManager.h"

namespace {

std::mutex g_recordLock;
std::string g_record;

std::string Show(const char* s) { return s ? std::string("\"") + s + "\"" : std::string("<null>"); }

void Record(const std::string& call) {
    std::lock_guard<std::mutex> hold(g_recordLock);
    g_record += call;
    g_record += '\n';
}

constexpr char kMissing[] = "\x01<missing>\x01";

class RecordingManager : public IIniEncryptFileManager {
public:
    virtual ~RecordingManager() = default;

    int Reserved() override {
        Record("Reserved()");
        return 0;
    }

    void SetFile(std::string path) override {
        Record("SetFile(" + Show(path.c_str()) + ")");
        m_file = path;
    }

    bool GetString(const char* section, const char* key, const char* defaultValue, char* out,
                   unsigned long size, const char* path, int flags) override {
        Record("GetString(" + Show(section) + "," + Show(key) + "," + Show(defaultValue) + "," +
               std::to_string(size) + "," + Show(path) + "," + std::to_string(flags) + ")");
        if (!out || size == 0)
            return false;
        GetPrivateProfileStringA(section, key, kMissing, out, size, m_file.c_str());
        if (std::string(out) == kMissing) {
            out[0] = '\0';
            return false;
        }
        return true;
    }

    int GetInt(const char* section, const char* key, int defaultValue, const char* path,
               int flags) override {
        Record("GetInt(" + Show(section) + "," + Show(key) + "," + std::to_string(defaultValue) +
               "," + Show(path) + "," + std::to_string(flags) + ")");
        return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, m_file.c_str()));
    }

    int WriteString(const char* section, const char* key, const char* value,
                    const char* path) override {
        Record("WriteString(" + Show(section) + "," + Show(key) + "," + Show(value) + "," +
               Show(path) + ")");
        return WritePrivateProfileStringA(section, key, value, m_file.c_str());
    }

private:
    std::string m_file;
};

}  // namespace

extern "C" {

__declspec(dllexport) IIniEncryptFileManager* CreateIniEncryptFileManager() {
    Record("Create()");
    return new RecordingManager;
}

__declspec(dllexport) void DestroyIniEncryptFileManager(IIniEncryptFileManager** manager) {
    Record("Destroy()");
    if (manager && *manager) {
        delete static_cast<RecordingManager*>(*manager);
        *manager = nullptr;
    }
}

// Test side: the calls received so far, one per line, and a way to start afresh.
__declspec(dllexport) const char* IniEncryptRecordedCalls() {
    static std::string copy;
    std::lock_guard<std::mutex> hold(g_recordLock);
    copy = g_record;
    return copy.c_str();
}

__declspec(dllexport) void IniEncryptClearRecord() {
    std::lock_guard<std::mutex> hold(g_recordLock);
    g_record.clear();
}

}  // extern "C"
