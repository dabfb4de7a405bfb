// The MD5 digest of RFC 1321 as a class. One source serves two names: the updater compiles it
// as MD5_CTX (updater/Md5.h), the logic base as its exported MD5_CTX_WYX. Before including
// this header define ZQ_MD5_CLASS to the class name and, when the class is exported,
// ZQ_MD5_DECL to the export attribute; include Md5Body.inl in exactly one source file.
#ifndef ZQ_MD5_CLASS
#error "define ZQ_MD5_CLASS before including updater/Md5Body.h"
#endif
#ifndef ZQ_MD5_DECL
#define ZQ_MD5_DECL
#endif

class ZQ_MD5_DECL ZQ_MD5_CLASS {
public:
    ZQ_MD5_CLASS();
    ZQ_MD5_CLASS(const ZQ_MD5_CLASS& other);
    ZQ_MD5_CLASS& operator=(const ZQ_MD5_CLASS& other);
    virtual ~ZQ_MD5_CLASS();

    void MD5Update(const unsigned char* input, unsigned int length);
    // The same; the form that callers of the exported class were built against.
    void MD5Update(unsigned char* input, unsigned int length);
    // Writes the 16-byte digest, wipes the message's state and starts afresh, so the object
    // can digest the next message.
    void MD5Final(unsigned char* digest);

private:
    void MD5Init();
    void MD5Transform(const unsigned char block[64]);
    static void Encode(unsigned char* output, const unsigned int* input, unsigned int length);
    static void Decode(unsigned int* output, const unsigned char* input, unsigned int length);
    static void MD5_memcpy(unsigned char* output, const unsigned char* input, unsigned int length);
    static void MD5_memset(unsigned char* output, int value, unsigned int length);

    unsigned int state[4];
    unsigned int count[2];      // message length in bits, low word first
    unsigned char buffer[64];   // pending input
    unsigned char PADDING[64];  // 0x80 followed by zero bytes
};
