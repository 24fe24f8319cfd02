// Parser of the text form of key-value documents.
#pragma once

#include "ZLibrary/Core/ZKVDR.h"

#include <string>
#include <vector>

class ZKVDRAscii : public ZKVDR
{
public:
    // The stream must be positioned after the header.
    explicit ZKVDRAscii(ZRStream* stream);
    ~ZKVDRAscii() override;

    // Source name and line number.
    ZUString inq_location_desc() const override;
    bool read_keyname(ZString* name) override;
    ZKV* read_kv(ZString const& name) override;
    bool read_kvd_start() override;
    bool read_kvd_end() override;

    // Standard decimal floating-point syntax, independent of the locale:
    // leading blanks allowed, trailing text ignored.
    static bool parse_float(const char* text, double* value);
    // White space of the POSIX locale: bytes 9 to 13 and 32.
    static bool is_blank_char(int c) { return c == ' ' || (c >= 9 && c <= 13); }

protected:
    ZKV* read_number(ZString const& name, bool array);
    ZKV* read_string(ZString const& name, bool array);
    ZKV* read_char(ZString const& name, bool array);
    ZKV* read_data(ZString const& name, bool array);
    ZKV* read_kvkvd(ZString const& name, bool array);
    ZKV* read_kvobjectptr(ZString const& name);
    ZKV* read_empty_array(ZString const& name);
    void add_data_from_string(ZString const& name, std::string const& run,
                              std::vector<unsigned char>* block);

private:
    void skip_blanks();
    // Skips blanks and returns the next byte without taking it (-1 at the end).
    int peek_next();
    // Skips blanks and takes the next byte (-1 at the end).
    int take_next();
    // Gathers bytes up to one of the stop bytes (not taken), decoding
    // backslash escapes; returns the stop byte, or -1 at the end.
    int read_to(const char* stops, std::string* text, bool escapes);
    // Gathers letters, digits, "_" and white space; returns the first other
    // byte (not taken), or -1 at the end.
    int read_run(std::string* text);
    // The check after an element: true when another element follows.
    bool more_elements(ZString const& name, bool array);
    [[noreturn]] void fail_char(ZString const& name, int c);
};
