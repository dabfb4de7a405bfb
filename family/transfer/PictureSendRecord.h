// One picture on its way out (a send task's copy) or in (the body of a receive item).
#pragma once

#include <cstdint>
#include <string>

struct PictureSendRecord {
    int nStateWord = 0;             // 0 in a send record, 1 in a receive item
    int64_t nPictureId = 0;         // sender's time in seconds plus the send manager's counter
    int nBytesTransferred = 0;      // sent bytes with chunk heads (send), written bytes (receive)
    int nFileSize = 0;              // size when the record was made (send); 0 (receive)
    std::string strName;            // empty, not used
    std::wstring strPath;           // the picture file
    int nState = 1;                 // PictureState
    int nReadyWord = 1;
    int nTarget = 0;                // user id or family group id the picture goes to
    int nReserved = 0;
    int nGroupTarget = 0;           // the target when nKind is 1, else 0
    int nKind = 0;                  // 1 family chat, 0 one-to-one
    uint8_t bContinuation = 0;      // sent in the chunk head

    uint32_t IdLow() const { return uint32_t(uint64_t(nPictureId)); }
    uint32_t IdHigh() const { return uint32_t(uint64_t(nPictureId) >> 32); }
};

enum PictureState : int {
    kPictureCreated = 1,
    kPictureSending = 2,
    kPictureStopping = 3,
    kPictureDone = 4,
};
