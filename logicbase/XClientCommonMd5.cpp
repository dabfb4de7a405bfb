// The password text sent to the servers: an MD5 digest in hex.
#include <cstdio>
#include <cstring>
#include <string>

#include "logicbase/AnsiText.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/hash/MD5_CTX_WYX.h"

namespace XClientCommon {

// Hashes the bytes before the terminator and writes 32 lowercase hex digits and a terminator, so
// out needs 33 bytes. The wide overload converts to ANSI and delegates here.
void Md5Pass(const char* text, char* out) {
    if (!out) return;
    const char* bytes = text ? text : "";
    MD5_CTX_WYX md5;
    md5.MD5Update(reinterpret_cast<const unsigned char*>(bytes), static_cast<unsigned int>(std::strlen(bytes)));
    unsigned char digest[16];
    md5.MD5Final(digest);
    // Each write's terminator is overwritten by the next pair, leaving only the last.
    for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
}

void Md5Pass(const wchar_t* text, char* out) {
    char ansi[260];
    zq::CopyAnsi(zq::WideToAnsi(text), ansi, sizeof ansi);
    Md5Pass(ansi, out);
}

}  // namespace XClientCommon
