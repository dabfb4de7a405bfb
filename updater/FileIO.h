// A thin owner of one C run-time stream, as the pack code uses it.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

class CFileIO {
public:
    CFileIO(std::string path, std::string mode);
    // The same on a path already in UTF-16.
    CFileIO(const std::wstring& path, std::string mode);
    virtual ~CFileIO();
    CFileIO(const CFileIO&) = delete;
    CFileIO& operator=(const CFileIO&) = delete;

    // The file's size, -1 when closed or when it cannot be learnt; the position is kept.
    virtual long GetLength();
    virtual int SeekToBegin();
    virtual int SeekToEnd();
    virtual long Seek(long offset, int origin);
    virtual std::size_t Read(void* buffer, std::size_t count);
    virtual std::size_t ReadItems(void* buffer, std::size_t size, std::size_t count);
    virtual std::size_t Write(const void* buffer, std::size_t count);
    virtual std::size_t WriteItems(const void* buffer, std::size_t size, std::size_t count);
    virtual int Close();
    virtual bool IsOpen();
    virtual bool IsEof();
    virtual long Tell();

    const std::string& Path() const { return m_path; }

private:
    std::FILE* m_stream;
    std::string m_mode;
    std::string m_path;
};
