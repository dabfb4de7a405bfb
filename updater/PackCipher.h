// The pack cipher frame: an 8-byte little-endian plain length, then the content padded with
// 1 to 16 zero bytes to whole blocks, each block enciphered on its own with AES-128.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The pack password and the key derivation's mask are settings (see LoadPackSettings); the
// built-in values hold when the settings file names none. Neither is ever logged.
const char* GetPackPassword();
void SetPackPassword(const char* password);
uint8_t GetPackKeyMask();
void SetPackKeyMask(uint8_t mask);

// key = MD5 of the first length bytes of the password; then each zero byte i becomes i, and
// the bytes at multiples of 3 are XORed with the key mask.
void DeriveCipherKey(const char* password, int length, uint8_t key[16]);

// Length of the frame for a plain content of plainLength bytes (0 for an empty content).
uint64_t PackFrameLength(uint64_t plainLength);
// A file of this length can be a frame: 8 more than a multiple of 16.
bool IsPackFrameLength(uint64_t fileLength);

// Enciphers (encipher true) or deciphers the blocks of the file at inputPath into a frame at
// outputPath. False (and no output left behind) when the input cannot be read to its end,
// a write fails, or the two paths name the same file; the input is never touched.
bool WritePackFrame(const char* inputPath, const char* outputPath, const char* password, bool encipher);
bool WritePackFrame(const std::wstring& inputPath, const std::wstring& outputPath, const char* password, bool encipher);

// Deciphers the body of the frame at packPath chunk by chunk: sink(data, n, read, body)
// receives the deciphered whole blocks of each chunk, read counting the enciphered bytes so
// far; a false from sink stops with false. False when the frame cannot be read or has no
// head or a body that is not whole blocks.
typedef std::function<bool(const uint8_t* data, std::size_t n, uint64_t read, uint64_t body)> PackStreamSink;
bool DecipherPackStream(const char* packPath, const char* password, const PackStreamSink& sink);
bool DecipherPackStream(const std::wstring& packPath, const char* password, const PackStreamSink& sink);

// The deciphering rule of the unpacker: every whole block of the body of the frame at
// packPath, deciphered, into plainPath (the content followed by its zero padding).
// progress(bytesRead, bodyLength) runs after every chunk. False when the frame cannot be
// read, has no head or a body that is not whole blocks, or the output cannot be written.
bool DecipherPackFrame(const char* packPath, const char* plainPath, const char* password,
                       const std::function<void(uint64_t read, uint64_t body)>& progress);
