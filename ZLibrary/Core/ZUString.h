// ZUString: the wide, NUL-terminated string of the core library (one 32-bit
// code per Unicode code point). Paths, descriptions and every user-facing
// text are ZUStrings. Its operations mirror those of ZString on codes.
#pragma once

#include <cstddef>

class ZUString
{
public:
    ZUString() = default;
    ZUString(const wchar_t* w);
    // Latin-1: each byte becomes its code; a null s gives "" (non-null).
    ZUString(const char* s);
    ZUString(const wchar_t* w, int n);
    ZUString(const ZUString& w, int n);
    ZUString(const wchar_t* w, int start, int count);
    ZUString(const ZUString& w, int start, int count);
    ZUString(int n, wchar_t c);
    ZUString(const ZUString& w);
    ZUString(ZUString&& w) noexcept;
    ~ZUString();

    ZUString& operator=(const ZUString& w);
    ZUString& operator=(ZUString&& w) noexcept;
    ZUString& operator=(const wchar_t* w);

    void clear();
    void set_null();
    // Converts multibyte text of the current locale; stays null when s
    // converts to nothing or is not valid.
    void from_mbstring(const char* s);

    operator const wchar_t*() const { return text; }
    bool is_null() const { return text == nullptr; }

    int strlen() const { return find_char_length(text); }
    int inq_nchars() const { return find_char_length(text); }
    int inq_char_length() const { return find_char_length(text); }
    static int find_char_length(const wchar_t* w);
    wchar_t inq_char_at(int i) const;

    int compare(const ZUString& o) const;
    int compare_no_case(const ZUString& o) const;
    bool inq_is_equal(const ZUString& o) const;
    bool inq_is_equal_no_case(const ZUString& o) const;
    bool operator==(const ZUString& o) const { return inq_is_equal(o); }
    bool operator==(const wchar_t* o) const;
    bool operator!=(const ZUString& o) const { return !inq_is_equal(o); }
    bool operator!=(const wchar_t* o) const { return !(*this == o); }
    bool operator<(const ZUString& o) const;
    bool operator>(const ZUString& o) const;

    ZUString operator+(const ZUString& o) const;
    ZUString operator+(const wchar_t* o) const;
    ZUString operator+(wchar_t c) const;
    ZUString& operator+=(const ZUString& o);
    ZUString& operator+=(const wchar_t* o);
    ZUString& operator+=(wchar_t c);
    // Appends the first n codes of w (all when n is negative); always
    // allocates. n must not exceed the length of w.
    void concatenate(const wchar_t* w, int n);

    ZUString& operator<<(const ZUString& w);
    ZUString& operator<<(const wchar_t* w);
    ZUString& operator<<(const char* s);
    ZUString& operator<<(int v);

    static void copy_string(wchar_t* dst, const wchar_t* src);

    ZUString substr(int start, int count) const;

    void strip_whitespace();
    void to_upper();
    void to_lower();
    void substring_replace(const ZUString& find, const ZUString& replacement);
    void strip_cr();
    void expand_nl();

    static void delete_right(int n, ZUString* s);
    static void delete_left(int n, ZUString* s);
    static void delete_ends(int start, int count, ZUString* s);
    ZUString delete_right(int n) const;
    ZUString delete_left(int n) const;
    ZUString delete_ends(int start, int count) const;

    int strpos(wchar_t c, int start = 0) const;
    int strrpos(wchar_t c) const;
    int strpos(const wchar_t* t, int start = 0) const;
    static int find_substring(const wchar_t* s, const wchar_t* t);
    bool inq_contains(const ZUString& t) const;

    bool to_float(double* out) const;
    bool to_int64(long long* out, int* base = nullptr) const;
    bool to_int(int* out, int* base = nullptr) const;
    bool to_uint(unsigned int* out, int* base = nullptr) const;

    static ZUString empty_string;

private:
    void take(wchar_t* array) noexcept;

    wchar_t* text = nullptr;
};

ZUString operator+(const wchar_t* a, const ZUString& b);
