// The password text: RFC 1321's vectors in lower-case hex, and the wide form through ANSI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logicbase/XClientCommon.h"

// The literal goes to Md5Pass as narrow text first and then widened, and both forms must give the
// same digest, so a row covers both overloads.
TEST(Md5Pass, LowerCaseHexOfTheUnsaltedDigest) {
    struct Case { const char* text; const char* hex; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        // The buffer is refilled with 'G' before each call. The 32 digits and the terminator take
        // indexes 0 to 32, so index 33 keeps its 'G' unless the call writes too far.
        std::vector<char> out(40, 'G');
        XClientCommon::Md5Pass(c.text, out.data());
        EXPECT_STREQ(out.data(), c.hex) << c.text;
        EXPECT_EQ(out[33], 'G') << "33 bytes with the terminator";
        out.assign(40, 'G');
        // Widening char by char works because the rows are plain ASCII; the temporary wide string
        // lives until the call returns.
        XClientCommon::Md5Pass(std::wstring(c.text, c.text + std::string(c.text).size()).c_str(), out.data());
        EXPECT_STREQ(out.data(), c.hex) << "wide " << c.text;
    }
    char out[33];
    XClientCommon::Md5Pass(L"密码", out);
    EXPECT_STREQ(out, "d2293e30f0c964c5f6242486aa8a483c") << "the code page 936 bytes";
    // 300 letters go in, and the expected digest is that of 259 of them.
    XClientCommon::Md5Pass(std::wstring(300, L'a').c_str(), out);
    EXPECT_STREQ(out, "8ee4ea4d1ed57dda9b84e2d8fbf49a84") << "the wide text's first 259 bytes";
    XClientCommon::Md5Pass("abc", out);
    XClientCommon::Md5Pass("abc", out);
    EXPECT_STREQ(out, "900150983cd24fb0d6963f7d28e17f72") << "each call starts afresh";
}
