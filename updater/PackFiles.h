// Update packs: unpacking a pack file into a folder, packing a folder tree, and the progress
// chain from these steps to the dialog.
#pragma once
#include <cstdint>
#include <string>

// The largest pack image the unpacker builds in memory (deciphered and inflated): a small
// download must not make the updater take gigabytes. The program sets it from its settings
// file (LoadPackSettings); returns the previous value.
const uint64_t kDefaultPackImageLimit = uint64_t(1) << 30;
uint64_t SetPackImageLimit(uint64_t bytes);
uint64_t PackImageLimit();

// Asks how many bytes may still be written on the volume of a folder (UINT64_MAX when
// unknown). Tests put a probe of their own in place of the system's; null restores it.
typedef uint64_t (*FreeSpaceProbe)(const std::wstring& folder);
FreeSpaceProbe SetFreeSpaceProbe(FreeSpaceProbe probe);

// Progress of the pack operations; the dialog implements it. percent runs from 0 to 100,
// id is the job number that the caller of UnpackPackFile gave.
class IDecryptCallBack {
public:
    virtual void OnProgress(int id, int percent) = 0;
protected:
    ~IDecryptCallBack() = default;
};

// Progress of the gunzip step.
class IzqZipCallBack {
public:
    virtual void OnZipProgress(int id, int percent) = 0;
protected:
    ~IzqZipCallBack() = default;
};

class CDecrypFiles : public IzqZipCallBack {
public:
    explicit CDecrypFiles(IDecryptCallBack* sink) : m_sink(sink) {}
    virtual ~CDecrypFiles() = default;

    void OnZipProgress(int id, int percent) override;

    // Unpacks the pack file into the target folder (made when missing). A null password
    // means the updater's pack password. True when the pack could be read and every entry
    // was written; a pack that cannot be read writes nothing and gives false.
    // The index must be sound (PackImage.h: names, ranges inside the image and not
    // overlapping), the image within PackImageLimit, and the target volume must have room for
    // the sum of the entries' lengths; otherwise nothing is written. Each entry is written
    // where its checked components lead below the target folder.
    bool UnpackPackFile(const std::string& packPath, const std::string& targetFolder, int id,
                        const char* password);
    bool UnpackPackFile(const std::wstring& packPath, const std::wstring& targetFolder, int id,
                        const char* password);
    // Packs a folder tree into a plain pack image file. False when anything could not be
    // read: a pack never silently leaves a file out. A link inside the folder is not
    // followed: it fails the pack.
    bool PackDirectory(const char* folder, const char* packPath);
    bool PackDirectory(const std::wstring& folder, const std::wstring& packPath);
    // Enciphers (or deciphers) the file into the frame file beside it, whose name ends in
    // ".r", and deletes the input once the output is complete. True when the output was
    // written.
    bool CryptPackFile(const char* path, const char* password, bool encipher);
    bool CryptPackFile(const std::wstring& path, const char* password, bool encipher);

    void Report(int id, int percent) const {
        if (m_sink) m_sink->OnProgress(id, percent);
    }

private:
    IDecryptCallBack* m_sink;
};

// Deciphers, gunzips when compressed, and loads the image; the caller frees it with
// delete[]. Null (and size 0) on failure.
uint8_t* DecryptPackToMemory(const char* password, uint32_t& size, CDecrypFiles* adapter,
                             const char* fullPackPath, int id, bool compressed);
uint8_t* DecryptPackToMemory(const char* password, uint32_t& size, CDecrypFiles* adapter,
                             const std::wstring& fullPackPath, int id, bool compressed);

// Decompresses a gzip file into a new file. True when the stream ended normally and every
// byte was written.
bool GunzipFile(IzqZipCallBack* progress, int id, const char* targetPath, const char* sourcePath);
// Compresses a file into a new gzip file. True when every byte was written.
bool GzipFile(const char* sourcePath, const char* targetPath);
bool GzipFile(const std::wstring& sourcePath, const std::wstring& targetPath);

