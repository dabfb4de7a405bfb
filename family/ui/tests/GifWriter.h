// Writes tiny GIF files with chosen frame delays, so the tests do not depend on a drawing
// tool: frames of one pixel each, alternating two colours.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/WinHandles.h"

namespace uitest {

// delays in hundredths of a second, one per frame.
inline bool WriteGif(const std::wstring& path, const std::vector<int>& delays) {
    std::vector<unsigned char> b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x81, 0, 0};
    const unsigned char palette[] = {0xFF, 0xCC, 0x00, 0x20, 0x60, 0xC0, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    b.insert(b.end(), palette, palette + sizeof(palette));
    if (delays.size() > 1) {
        const unsigned char loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                      0x03, 0x01, 0x00, 0x00, 0x00};
        b.insert(b.end(), loop, loop + sizeof(loop));
    }
    for (size_t i = 0; i < delays.size(); ++i) {
        const unsigned char gce[] = {0x21, 0xF9, 0x04, 0x00, static_cast<unsigned char>(delays[i] & 0xFF),
                                     static_cast<unsigned char>((delays[i] >> 8) & 0xFF), 0x00, 0x00};
        b.insert(b.end(), gce, gce + sizeof(gce));
        const unsigned char desc[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00};
        b.insert(b.end(), desc, desc + sizeof(desc));
        // LZW, minimum code size 2: clear, the pixel's colour i % 2, end, in 3-bit codes.
        const unsigned char data0[] = {0x02, 0x02, 0x44, 0x01, 0x00};
        const unsigned char data1[] = {0x02, 0x02, 0x4C, 0x01, 0x00};
        const unsigned char* data = (i % 2) ? data1 : data0;
        b.insert(b.end(), data, data + 5);
    }
    b.push_back(0x3B);
    zq::UniqueHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!f) return false;
    DWORD written = 0;
    return WriteFile(f.get(), b.data(), static_cast<DWORD>(b.size()), &written, nullptr) && written == b.size();
}

}  // namespace uitest
