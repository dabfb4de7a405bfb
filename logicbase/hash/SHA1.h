// SHA1: the SHA-1 digest of FIPS 180-1 as a class. An object collects input until the first
// Result, which pads the message and keeps the digest; input after that, or a message longer
// than 2^64 bits, corrupts the object (Result then fails) until Reset.
#pragma once

#ifdef _WIN32
#include "logicbase/LogicBaseApi.h"
#endif
#ifndef ZQ_LOGICBASE_API
#define ZQ_LOGICBASE_API   // the native tree links these classes into its tests directly
#endif

class ZQ_LOGICBASE_API SHA1 {
public:
    SHA1();
    SHA1(const SHA1& other);
    SHA1& operator=(const SHA1& other);
    virtual ~SHA1();

    void Reset();

    void Input(const unsigned char* data, unsigned int length);
    void Input(const char* data, unsigned int length);
    void Input(unsigned char byte);
    void Input(char byte);

    // The bytes of a zero-terminated text (the terminator not included), or one byte.
    SHA1& operator<<(const char* text);
    SHA1& operator<<(const unsigned char* text);
    SHA1& operator<<(char byte);
    SHA1& operator<<(unsigned char byte);

    // The five hash words, as integers in order, into digest[0..4]; false for a corrupted
    // object. Finishes the digest on the first call; later calls give the same words.
    bool Result(unsigned int* digest);

private:
    void ProcessMessageBlock();
    void ProcessBlock(const unsigned char* block);
    void PadMessage();
    static unsigned int CircularShift(int bits, unsigned int word);
    // Adds bits to the message length; false (and corrupted) when it passes 2^64.
    bool AddLength(unsigned int bits);

    unsigned int H[5];
    unsigned int Length_Low;    // message length in bits, low half
    unsigned int Length_High;
    unsigned char Message_Block[64];
    int Message_Block_Index;    // next free byte of Message_Block
    bool Computed;
    bool Corrupted;
};
