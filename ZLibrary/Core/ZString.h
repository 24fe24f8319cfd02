// ZString: the 8-bit, NUL-terminated string of the core library. It is also
// a write stream: every byte written through ZWStream is appended to it.
#pragma once

#include "ZLibrary/Core/ZWStream.h"

class ZRStream;

// The null string (no array) and the empty string (an array holding only the
// NUL) compare equal everywhere; only operator const char* tells them apart.
// Every change of length allocates a new array of exactly length + 1 bytes.
class ZString : public ZWStream
{
public:
    ZString() = default;
    ZString(const char* s);
    ZString(const char* s, int n);
    ZString(const ZString& s, int n);
    ZString(const char* s, int start, int count);
    ZString(const ZString& s, int start, int count);
    ZString(int n, char c);
    ZString(const ZString& s);
    ZString(ZString&& s) noexcept;
    ~ZString() override;

    ZString& operator=(const ZString& s);
    ZString& operator=(ZString&& s) noexcept;
    ZString& operator=(const char* s);

    // Exactly n bytes followed by a NUL.
    void set_from_data(const unsigned char* data, unsigned long n);
    // Codes below 256 become that byte, others "?"; null gives "" (non-null).
    void set_from_ztstring(const wchar_t* w);
    // Null, and the formatting state back to its defaults.
    void clear();
    // Null; the formatting state is kept.
    void set_null();

    // The text pointer; null for the null string.
    operator const char*() const { return text; }
    bool is_null() const { return text == nullptr; }

    int strlen() const { return find_char_length(text); }
    int inq_nchars() const { return find_char_length(text); }
    int inq_char_length() const { return find_char_length(text); }
    static int find_char_length(const char* s);
    char inq_char_at(int i) const;
    // Bytes written by store (length + 1).
    int inq_store_size() const { return strlen() + 1; }

    int compare(const ZString& o) const;
    int compare_no_case(const ZString& o) const;
    bool inq_is_equal(const ZString& o) const;
    bool inq_is_equal_no_case(const ZString& o) const;
    bool operator==(const ZString& o) const { return inq_is_equal(o); }
    bool operator==(const char* o) const;
    bool operator!=(const ZString& o) const { return !inq_is_equal(o); }
    bool operator!=(const char* o) const { return !(*this == o); }
    bool operator<(const ZString& o) const;
    bool operator>(const ZString& o) const;

    ZString operator+(const ZString& o) const;
    ZString operator+(const char* o) const;
    ZString operator+(char c) const;
    ZString& operator+=(const ZString& o);
    ZString& operator+=(const char* o);
    ZString& operator+=(char c);
    // Appends the first n bytes of s (stopping at a NUL); always allocates.
    void concatenate(const char* s, int n);

    // The byte sink: appends the bytes; always true.
    bool write_data(const unsigned char* data, int n) override;

    static void copy_string(char* dst, const char* src);

    ZString substr(int start, int count) const;

    void strip_whitespace();
    void to_upper();
    void to_lower();
    void substring_replace(const ZString& find, const ZString& replacement);
    void strip_cr();
    void expand_nl();

    static void delete_right(int n, ZString* s);
    static void delete_left(int n, ZString* s);
    static void delete_ends(int start, int count, ZString* s);
    ZString delete_right(int n) const;
    ZString delete_left(int n) const;
    ZString delete_ends(int start, int count) const;

    int strpos(char c, int start = 0) const;
    int strrpos(char c) const;
    int strpos(const char* t, int start = 0) const;
    static int find_substring(const char* s, const char* t);

    bool to_float(double* out) const;
    bool to_int64(long long* out, int* base = nullptr) const;
    bool to_int(int* out, int* base = nullptr) const;
    bool to_uint(unsigned int* out, int* base = nullptr) const;

    // The bytes and their NUL as one block; null and "" write one 0 byte.
    void store(ZWStream& w) const;
    // Reads a stored string back (defined with the read streams).
    bool load(ZRStream& r);

    static ZString empty_string;

private:
    void take(char* array) noexcept;

    char* text = nullptr;
};

ZString operator+(const char* a, const ZString& b);
