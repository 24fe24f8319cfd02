// ZRStream: the input stream of the core library. Binary decoding
// (big-endian numbers, packed integers, NUL-terminated and 16-bit strings,
// raw blocks) and text parsing (white space and # comments, numbers, words,
// lines) over byte chunks that a concrete stream hands out.
#pragma once

#include "ZLibrary/Core/ZUString.h"

#include <string>

class ZData;
class ZString;
class QString;

// Stream states. Once a stream leaves rstreamerr_none it stays failed: every
// read returns its failure value at once and consumes nothing.
enum rstreamerr_t {
    rstreamerr_none = 0,
    rstreamerr_eos = 1,                // "Unexpected EOS."
    rstreamerr_negative_unsigned = 2,  // for readers built on the stream
    rstreamerr_bad_int = 3,            // for readers built on the stream
    rstreamerr_bad_float = 4,          // for readers built on the stream
    rstreamerr_int_too_large = 5,      // range checks of the text integers
    rstreamerr_alloc = 6,              // get_to_eos could not grow its buffer
    rstreamerr_too_large = 7,          // for readers built on the stream
    rstreamerr_seek = 8                // seeking not supported
};

class ZRStream
{
public:
    ZRStream() = default;
    virtual ~ZRStream() = default;
    ZRStream(const ZRStream&) = delete;
    ZRStream& operator=(const ZRStream&) = delete;

    // Does nothing here.
    virtual void reset() {}
    // Not supported here: sets state 8 and returns -1.
    virtual long long seek(long long pos);
    // Where the stream is, for messages ("memory[12]", a path and ":3", ...).
    virtual ZUString inq_location_desc(bool offset_form) = 0;
    // Bytes the stream is known to hold beyond the current position, or -1
    // when the stream cannot tell (used to refuse impossible counts early).
    virtual long long inq_known_nbytes_left() { return -1; }

    // State.
    rstreamerr_t inq_state() const { return static_cast<rstreamerr_t>(state); }
    bool is_good() const { return state == rstreamerr_none; }
    // Puts a good stream into a failed state; a failed stream keeps its first
    // state and rstreamerr_none is ignored (nothing clears the state).
    void set_state(int s);
    // Bytes consumed since construction or the last seek.
    long long inq_offset() const { return offset; }
    // Line feeds consumed by the line-counting operations.
    long long inq_line() const { return line; }

    // Binary reads: true on success; running out of data sets state 1 and
    // returns false, leaving the target untouched unless stated otherwise.
    bool get(unsigned char* v);
    bool get(char* v);
    // Non-zero is true; a failed read stores false.
    bool get(bool* v);
    bool get(unsigned short* v);
    bool get(short* v);
    bool get(unsigned int* v);
    bool get(int* v);
    bool get(float* v);
    // n bytes across chunks; nread receives the bytes delivered, also on
    // failure. A negative n is refused (false, nothing read).
    bool get(unsigned char* buffer, int n, bool count_lines = false, int* nread = nullptr);
    // Fills the buffer's current length exactly.
    bool get(ZData* data, bool count_lines = false);
    bool get_packedint(unsigned int* v);
    // Bytes up to and including a NUL; the string gets the bytes before it
    // (on failure, the bytes gathered so far).
    bool get(ZString* s, bool count_lines = false);
    // 16-bit little-endian units up to a zero unit, one code each.
    bool get(ZUString* s, bool count_lines = false);
    // 16-bit little-endian units up to a zero unit, appended to the emptied
    // string.
    bool get(QString* s);
    // Bytes up to a NUL, from UTF-8; nbytes receives the bytes consumed
    // including the NUL.
    bool get_utf8(QString* s, int* nbytes = nullptr);
    // Empties data and appends everything to the end, then sets state 1 and
    // returns true. True at once in state 1, false in any other failed state.
    bool get_to_eos(ZData* data);
    // Next byte (0 to 255) without consuming it, or -1.
    int peek_byte();
    // Copies up to n bytes of the current chunk without consuming them;
    // -1 at the end or in a failed state, 0 in state 1.
    int peek_bytes(unsigned char* buffer, int n);
    // Consumes n bytes; false when the data ends first.
    bool skip_nbytes(int n);

    // Text reads: they never set state 1; at the end they return -1 or stop.
    // Every byte 10 they consume counts a line.
    bool inq_at_eos();
    int peek_char();
    int peek();
    int read_char();
    void skip_peeked_char();
    void skip_to_eol();
    // White space (bytes 9 to 13 and 32) and comments from # to the line feed.
    void skip_whitespace();
    // Gathers bytes up to one of the stop characters, which is returned and
    // not consumed; a backslash takes the next byte literally (n, r and t
    // become line feed, carriage return and tab). -1 when the data ends.
    int read_to(const char* stops, ZString* s);
    // After skip_whitespace: letters, digits, underscores and white space;
    // returns the first other byte (not consumed) or -1.
    int read_alnum(ZString* s);
    // Bytes up to a line feed (consumed, not stored), carriage returns
    // dropped; false only when nothing could be read.
    bool read_line(ZString* s);
    // The same over 4-byte little-endian characters; a 13 or 10 ends the line
    // and the other one of the pair right behind it is skipped too.
    bool read_line(ZUString* s);

    // Text numbers. read_uint: optional "0b" or "0x" prefix, digits up to the
    // first other byte (not consumed), 0 when there are none. read_int: an
    // optional sign, then read_uint; a magnitude beyond the signed range sets
    // state 5 and gives 0. read_float: at most 99 bytes of digits, signs,
    // "." and exponent letters, converted independently of the locale.
    unsigned long long read_uint();
    long long read_int();
    double read_float();

    // In a failed state the targets are left untouched. Range violations set
    // state 5 and store the truncated value.
    ZRStream& operator>>(ZString& s);
    ZRStream& operator>>(bool& v);
    ZRStream& operator>>(char& v);
    ZRStream& operator>>(unsigned char& v);
    ZRStream& operator>>(short& v);
    ZRStream& operator>>(unsigned short& v);
    ZRStream& operator>>(int& v);
    ZRStream& operator>>(unsigned int& v);
    ZRStream& operator>>(long long& v);
    ZRStream& operator>>(unsigned long long& v);
    ZRStream& operator>>(float& v);
    ZRStream& operator>>(double& v);

    // Empty in a failed state; else "[offset]" when offset_form is true and
    // ":line" (counted from 1) when it is false.
    ZUString inq_offset_desc(bool offset_form) const;

protected:
    // Hands out the next chunk and returns true, or returns false at the end.
    // The chunk stays valid until the next call.
    virtual bool read_data(const unsigned char** chunk, int* length) = 0;

    // For concrete streams; both do nothing in a failed state.
    void set_buffer(const unsigned char* chunk, int length);
    void set_index(int index, long long offset, long long line);

    // Makes sure a byte is available in the current chunk, loading the next
    // chunk when needed; false at the end of the data.
    bool fill()
    {
        if (chunk != nullptr && index < chunk_len)
            return true;
        return load_chunk();
    }

    const unsigned char* chunk = nullptr;
    int chunk_len = 0;
    int index = 0;
    long long offset = 0;
    long long line = 0;
    int state = rstreamerr_none;

private:
    bool load_chunk();
    void fail_eos() { set_state(rstreamerr_eos); }
    // Reads n bytes into out; on running out sets state 1.
    bool get_block(unsigned char* out, int n, bool count_lines, int* nread);
    bool is_space_byte(int c) const { return c == ' ' || (c >= 9 && c <= 13); }
    // Consumes the bytes of pattern while they match; true when all did.
    bool skip_if_next(const unsigned char* pattern, int n);
    // Gathers bytes up to a NUL (consumed, not stored); false with state 1
    // when the data ends first. consumed counts the bytes including the NUL.
    bool gather_to_nul(std::string* out, bool count_lines, int* consumed);
};
