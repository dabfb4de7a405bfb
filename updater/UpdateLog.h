// The updater's trace log: one time-stamped line per call, appended to log\temp.txt beside
// the executable.
#pragma once
#include <cstddef>

class CFileOperator {
public:
    CFileOperator();
    virtual ~CFileOperator();
    CFileOperator(const CFileOperator&) = delete;
    CFileOperator& operator=(const CFileOperator&) = delete;

    const char* FileName() const { return m_fileName; }

private:
    char* m_fileName;   // null: the file is temp.txt
};

// The process-wide writer.
CFileOperator* GetLogInstance();

// Appends one line (printf rules). False only for a null or empty format; a line that
// cannot be written is dropped silently.
bool WriteLogLine(CFileOperator* writer, const char* format, ...);

// The folder of the executable with its trailing backslash; false for a null buffer.
bool GetExeDirectoryWithSlash(char* buffer, std::size_t size);
// "[yyyy-MM-dd HH:mm:ss]" and three blanks, in local time.
void FormatLogTimeStamp(char* buffer, std::size_t size);
