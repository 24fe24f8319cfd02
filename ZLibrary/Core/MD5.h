// MD5 message digest (RFC 1321) with incremental feeding and hexadecimal output.
#pragma once

#include <cstdint>
#include <string>

class MD5
{
public:
    MD5();

    // Feeds len bytes (0 or more).
    void update(const unsigned char* data, int len);

    // Finishes the digest and writes its 16 bytes. Once finished, the digest
    // is kept: later calls give the same bytes and further update() calls
    // are refused.
    void get_digest(unsigned char* out);
    // Finishes and writes 32 hexadecimal digits and a terminating NUL
    // (33 bytes), high nibble first.
    void get_hex_digest(unsigned char* out, bool lower_case);
    // The 32 lower-case hexadecimal digits.
    std::string get_hex_digest_string();

    bool is_finished() const { return finished; }

    // Lower-case hex digest of a whole file (UTF-8 path). Throws the file
    // stream's exceptions when the file cannot be opened or read.
    static std::string get_file_hex_digest(std::string path);
    // Lower-case hex digest of the string's bytes (all of them, NULs included).
    static std::string get_string_hex_digest(std::string text);

private:
    void transform(const unsigned char* block64);
    void finish();

    uint32_t state[4];
    uint64_t count = 0;
    unsigned char block[64];
    unsigned char digest[16];
    bool finished = false;
};
