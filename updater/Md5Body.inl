// Definitions of the MD5 class declared by updater/Md5Body.h under the name ZQ_MD5_CLASS.
#include <cstring>

namespace {

inline unsigned int Md5Rotl(unsigned int x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

#define ZQ_MD5_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define ZQ_MD5_G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define ZQ_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define ZQ_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define ZQ_MD5_STEP(f, a, b, c, d, x, s, ac) \
    (a) += f((b), (c), (d)) + (x) + (unsigned int)(ac); \
    (a) = Md5Rotl((a), (s)) + (b)

ZQ_MD5_CLASS::ZQ_MD5_CLASS() { MD5Init(); }

ZQ_MD5_CLASS::ZQ_MD5_CLASS(const ZQ_MD5_CLASS& other) { *this = other; }

ZQ_MD5_CLASS& ZQ_MD5_CLASS::operator=(const ZQ_MD5_CLASS& other) {
    if (this != &other) {
        std::memcpy(state, other.state, sizeof state);
        std::memcpy(count, other.count, sizeof count);
        std::memcpy(buffer, other.buffer, sizeof buffer);
        std::memcpy(PADDING, other.PADDING, sizeof PADDING);
    }
    return *this;
}

ZQ_MD5_CLASS::~ZQ_MD5_CLASS() {}

void ZQ_MD5_CLASS::MD5Init() {
    count[0] = count[1] = 0;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    MD5_memset(buffer, 0, sizeof buffer);
    MD5_memset(PADDING, 0, sizeof PADDING);
    PADDING[0] = 0x80;
}

void ZQ_MD5_CLASS::MD5Update(const unsigned char* input, unsigned int length) {
    unsigned int index = (count[0] >> 3) & 0x3F;
    if ((count[0] += length << 3) < (length << 3)) count[1]++;
    count[1] += length >> 29;
    const unsigned int partLen = 64 - index;
    unsigned int i = 0;
    if (length >= partLen) {
        MD5_memcpy(&buffer[index], input, partLen);
        MD5Transform(buffer);
        // Whole blocks are digested straight from the caller's bytes.
        for (i = partLen; i + 63 < length; i += 64) MD5Transform(&input[i]);
        index = 0;
    }
    MD5_memcpy(&buffer[index], &input[i], length - i);
}

void ZQ_MD5_CLASS::MD5Update(unsigned char* input, unsigned int length) {
    MD5Update(static_cast<const unsigned char*>(input), length);
}

void ZQ_MD5_CLASS::MD5Final(unsigned char* digest) {
    unsigned char bits[8];
    Encode(bits, count, 8);
    const unsigned int index = (count[0] >> 3) & 0x3f;
    const unsigned int padLen = (index < 56) ? (56 - index) : (120 - index);
    unsigned char padding[64];
    MD5_memcpy(padding, PADDING, 64);
    MD5Update(padding, padLen);
    MD5Update(bits, 8);
    Encode(digest, state, 16);
    MD5_memset(reinterpret_cast<unsigned char*>(state), 0, sizeof state);
    MD5_memset(reinterpret_cast<unsigned char*>(count), 0, sizeof count);
    MD5_memset(buffer, 0, sizeof buffer);
    MD5_memset(PADDING, 0, sizeof PADDING);
    MD5Init();
}

void ZQ_MD5_CLASS::MD5Transform(const unsigned char block[64]) {
    unsigned int a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    Decode(x, block, 64);

    ZQ_MD5_STEP(ZQ_MD5_F, a, b, c, d, x[0], 7, 0xd76aa478);
    ZQ_MD5_STEP(ZQ_MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756);
    ZQ_MD5_STEP(ZQ_MD5_F, c, d, a, b, x[2], 17, 0x242070db);
    ZQ_MD5_STEP(ZQ_MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee);
    ZQ_MD5_STEP(ZQ_MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf);
    ZQ_MD5_STEP(ZQ_MD5_F, d, a, b, c, x[5], 12, 0x4787c62a);
    ZQ_MD5_STEP(ZQ_MD5_F, c, d, a, b, x[6], 17, 0xa8304613);
    ZQ_MD5_STEP(ZQ_MD5_F, b, c, d, a, x[7], 22, 0xfd469501);
    ZQ_MD5_STEP(ZQ_MD5_F, a, b, c, d, x[8], 7, 0x698098d8);
    ZQ_MD5_STEP(ZQ_MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af);
    ZQ_MD5_STEP(ZQ_MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1);
    ZQ_MD5_STEP(ZQ_MD5_F, b, c, d, a, x[11], 22, 0x895cd7be);
    ZQ_MD5_STEP(ZQ_MD5_F, a, b, c, d, x[12], 7, 0x6b901122);
    ZQ_MD5_STEP(ZQ_MD5_F, d, a, b, c, x[13], 12, 0xfd987193);
    ZQ_MD5_STEP(ZQ_MD5_F, c, d, a, b, x[14], 17, 0xa679438e);
    ZQ_MD5_STEP(ZQ_MD5_F, b, c, d, a, x[15], 22, 0x49b40821);

    ZQ_MD5_STEP(ZQ_MD5_G, a, b, c, d, x[1], 5, 0xf61e2562);
    ZQ_MD5_STEP(ZQ_MD5_G, d, a, b, c, x[6], 9, 0xc040b340);
    ZQ_MD5_STEP(ZQ_MD5_G, c, d, a, b, x[11], 14, 0x265e5a51);
    ZQ_MD5_STEP(ZQ_MD5_G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
    ZQ_MD5_STEP(ZQ_MD5_G, a, b, c, d, x[5], 5, 0xd62f105d);
    ZQ_MD5_STEP(ZQ_MD5_G, d, a, b, c, x[10], 9, 0x02441453);
    ZQ_MD5_STEP(ZQ_MD5_G, c, d, a, b, x[15], 14, 0xd8a1e681);
    ZQ_MD5_STEP(ZQ_MD5_G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
    ZQ_MD5_STEP(ZQ_MD5_G, a, b, c, d, x[9], 5, 0x21e1cde6);
    ZQ_MD5_STEP(ZQ_MD5_G, d, a, b, c, x[14], 9, 0xc33707d6);
    ZQ_MD5_STEP(ZQ_MD5_G, c, d, a, b, x[3], 14, 0xf4d50d87);
    ZQ_MD5_STEP(ZQ_MD5_G, b, c, d, a, x[8], 20, 0x455a14ed);
    ZQ_MD5_STEP(ZQ_MD5_G, a, b, c, d, x[13], 5, 0xa9e3e905);
    ZQ_MD5_STEP(ZQ_MD5_G, d, a, b, c, x[2], 9, 0xfcefa3f8);
    ZQ_MD5_STEP(ZQ_MD5_G, c, d, a, b, x[7], 14, 0x676f02d9);
    ZQ_MD5_STEP(ZQ_MD5_G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

    ZQ_MD5_STEP(ZQ_MD5_H, a, b, c, d, x[5], 4, 0xfffa3942);
    ZQ_MD5_STEP(ZQ_MD5_H, d, a, b, c, x[8], 11, 0x8771f681);
    ZQ_MD5_STEP(ZQ_MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122);
    ZQ_MD5_STEP(ZQ_MD5_H, b, c, d, a, x[14], 23, 0xfde5380c);
    ZQ_MD5_STEP(ZQ_MD5_H, a, b, c, d, x[1], 4, 0xa4beea44);
    ZQ_MD5_STEP(ZQ_MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9);
    ZQ_MD5_STEP(ZQ_MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60);
    ZQ_MD5_STEP(ZQ_MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70);
    ZQ_MD5_STEP(ZQ_MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6);
    ZQ_MD5_STEP(ZQ_MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa);
    ZQ_MD5_STEP(ZQ_MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085);
    ZQ_MD5_STEP(ZQ_MD5_H, b, c, d, a, x[6], 23, 0x04881d05);
    ZQ_MD5_STEP(ZQ_MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039);
    ZQ_MD5_STEP(ZQ_MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5);
    ZQ_MD5_STEP(ZQ_MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8);
    ZQ_MD5_STEP(ZQ_MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665);

    ZQ_MD5_STEP(ZQ_MD5_I, a, b, c, d, x[0], 6, 0xf4292244);
    ZQ_MD5_STEP(ZQ_MD5_I, d, a, b, c, x[7], 10, 0x432aff97);
    ZQ_MD5_STEP(ZQ_MD5_I, c, d, a, b, x[14], 15, 0xab9423a7);
    ZQ_MD5_STEP(ZQ_MD5_I, b, c, d, a, x[5], 21, 0xfc93a039);
    ZQ_MD5_STEP(ZQ_MD5_I, a, b, c, d, x[12], 6, 0x655b59c3);
    ZQ_MD5_STEP(ZQ_MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    ZQ_MD5_STEP(ZQ_MD5_I, c, d, a, b, x[10], 15, 0xffeff47d);
    ZQ_MD5_STEP(ZQ_MD5_I, b, c, d, a, x[1], 21, 0x85845dd1);
    ZQ_MD5_STEP(ZQ_MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    ZQ_MD5_STEP(ZQ_MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    ZQ_MD5_STEP(ZQ_MD5_I, c, d, a, b, x[6], 15, 0xa3014314);
    ZQ_MD5_STEP(ZQ_MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1);
    ZQ_MD5_STEP(ZQ_MD5_I, a, b, c, d, x[4], 6, 0xf7537e82);
    ZQ_MD5_STEP(ZQ_MD5_I, d, a, b, c, x[11], 10, 0xbd3af235);
    ZQ_MD5_STEP(ZQ_MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    ZQ_MD5_STEP(ZQ_MD5_I, b, c, d, a, x[9], 21, 0xeb86d391);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void ZQ_MD5_CLASS::Encode(unsigned char* output, const unsigned int* input, unsigned int length) {
    for (unsigned int i = 0, j = 0; j < length; i++, j += 4) {
        output[j] = (unsigned char)(input[i] & 0xff);
        output[j + 1] = (unsigned char)((input[i] >> 8) & 0xff);
        output[j + 2] = (unsigned char)((input[i] >> 16) & 0xff);
        output[j + 3] = (unsigned char)((input[i] >> 24) & 0xff);
    }
}

void ZQ_MD5_CLASS::Decode(unsigned int* output, const unsigned char* input, unsigned int length) {
    for (unsigned int i = 0, j = 0; j < length; i++, j += 4)
        output[i] = ((unsigned int)input[j]) | (((unsigned int)input[j + 1]) << 8) |
                    (((unsigned int)input[j + 2]) << 16) | (((unsigned int)input[j + 3]) << 24);
}

void ZQ_MD5_CLASS::MD5_memcpy(unsigned char* output, const unsigned char* input, unsigned int length) {
    if (length) std::memcpy(output, input, length);
}

void ZQ_MD5_CLASS::MD5_memset(unsigned char* output, int value, unsigned int length) {
    if (length) std::memset(output, value, length);
}

#undef ZQ_MD5_F
#undef ZQ_MD5_G
#undef ZQ_MD5_H
#undef ZQ_MD5_I
#undef ZQ_MD5_STEP
