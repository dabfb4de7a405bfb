/*
 * Wraps a C stream that the constructor opens and Close or the destructor closes. Without an open
 * stream the methods skip the C library and return a fixed value.
 */
#include "updater/FileIO.h"

#include "updater/FsOps.h"
#include "updater/PathText.h"

CFileIO::CFileIO(std::string path, std::string mode)
    : m_stream(nullptr), m_mode(std::move(mode)), m_path(std::move(path)) {
    // Reads the members, since the parameters have been moved from.
    m_stream = OpenFile(m_path.c_str(), m_mode.c_str());
}

CFileIO::CFileIO(const std::wstring& path, std::string mode)
    : m_stream(nullptr), m_mode(std::move(mode)), m_path(WideToAnsi(path)) {
    // Opens by the wide path; m_path keeps only its narrow form.
    m_stream = OpenFile(path, m_mode.c_str());
}

CFileIO::~CFileIO() {
    if (m_stream) std::fclose(m_stream);
}

long CFileIO::GetLength() {
    if (!m_stream) return -1;
    const long pos = std::ftell(m_stream);
    if (pos < 0) return -1;
    if (std::fseek(m_stream, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(m_stream);
    // Puts the position back, so asking for the length does not disturb reading or writing.
    std::fseek(m_stream, pos, SEEK_SET);
    return end;
}

// Returns 0 without a stream too, so only IsOpen tells that case from success.
int CFileIO::SeekToBegin() { return m_stream ? std::fseek(m_stream, 0, SEEK_SET) : 0; }

int CFileIO::SeekToEnd() { return m_stream ? std::fseek(m_stream, 0, SEEK_END) : 0; }

long CFileIO::Seek(long offset, int origin) {
    if (!m_stream) return -1;
    std::fseek(m_stream, offset, origin);
    return std::ftell(m_stream);
}

std::size_t CFileIO::Read(void* buffer, std::size_t count) {
    return m_stream ? std::fread(buffer, 1, count, m_stream) : 0;
}

// Counts whole items: 10 remaining bytes with size 4 give 2.
std::size_t CFileIO::ReadItems(void* buffer, std::size_t size, std::size_t count) {
    return m_stream ? std::fread(buffer, size, count, m_stream) : 0;
}

std::size_t CFileIO::Write(const void* buffer, std::size_t count) {
    return m_stream ? std::fwrite(buffer, 1, count, m_stream) : 0;
}

std::size_t CFileIO::WriteItems(const void* buffer, std::size_t size, std::size_t count) {
    return m_stream ? std::fwrite(buffer, size, count, m_stream) : 0;
}

int CFileIO::Close() {
    if (!m_stream) return 0;
    const int rc = std::fclose(m_stream);
    // Keeps the destructor from closing the stream again.
    m_stream = nullptr;
    return rc;
}

bool CFileIO::IsOpen() { return m_stream != nullptr; }

// Compares positions, so it is true right after the last byte is read, before a read fails.
bool CFileIO::IsEof() { return m_stream && std::ftell(m_stream) == GetLength(); }

long CFileIO::Tell() { return m_stream ? std::ftell(m_stream) : -1; }
