// VString: the string of the vision library. The text is a Qt string
// (UTF-16 code units); an 8-bit Latin-1 copy is built on request for
// interfaces that want zero-terminated bytes.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class ZString;
class ZUString;
class ZFileLocation;
class ZWStream;
class ZRStream;

namespace HLXVisionLib {

class VString
{
public:
    VString();
    // The bytes decoded as UTF-8; null gives the empty string.
    VString(const char* text);
    // The bytes up to the first zero byte, decoded as UTF-8.
    VString(const std::string& text);
    VString(const QString& text);
    // Takes ownership of text (null gives the empty string).
    VString(QString* text);
    // One character per byte (Latin-1).
    VString(const ZString& text);
    // The code points up to the terminating zero.
    VString(const ZUString& text);
    VString(const VString& other);
    VString(VString&& other) noexcept;
    ~VString();

    VString& operator=(const VString& other);
    VString& operator=(VString&& other) noexcept;

    // Conversions.
    // The Latin-1 form ("?" for a code unit above 255), rebuilt on every
    // call; valid until the next call or a change that frees the buffer.
    const char* to_char() const;
    // A new array (delete[] it) holding the Latin-1 form.
    char* to_char_new();
    // UTF-8.
    std::string to_std_string() const;
    QString to_q_string() const;
    void from_q_string(const QString& text);
    // The text's code points (surrogate pairs joined).
    ZUString to_z_u_string() const;
    // The part after the last "/" is the file name.
    ZFileLocation to_z_file_location() const;
    // UTF-8 bytes and a zero byte.
    void write_to_stream(ZWStream& stream);
    // The next zero-terminated UTF-8 text; returns the bytes consumed (the
    // text's bytes and the zero byte), 1 with an empty text when the stream
    // ends first.
    int read_from_stream(ZRStream& stream);

    // Queries, comparison and concatenation.
    int inq_length() const;
    bool inq_is_empty() const;
    bool operator==(const VString& other) const;
    bool operator!=(const VString& other) const;
    // Code unit by code unit against the bytes taken as signed 8-bit
    // numbers: only ASCII text compares equal. text must not be null.
    bool operator==(const char* text) const;
    bool operator<(const VString& other) const;
    VString operator+(const VString& other) const;
    VString& operator+=(const VString& other);
    void append(const VString& other);
    VString inq_lower_case() const;
    bool inq_contains(const VString& part) const;
    bool inq_in_string_vector(const std::vector<VString>& strings) const;
    bool inq_in_string_vector_no_case(const std::vector<VString>& strings) const;
    // Byte i of the local 8-bit (UTF-8) form; warns and gives 0 for i at or
    // beyond the length.
    char inq_char(unsigned int i) const;
    // The whole text as a number in the C locale; 0 when it is none.
    double to_double() const;
    // The first run of decimal digits (no sign), -1 when there is none;
    // runs too large for an int give the largest int.
    int inq_integer();
    // The first match of digits, any one character, digits, converted as
    // far as it reads as a number; -1 when there is none.
    double inq_double();

    // Editing: the inq_ forms return the edited copy.
    VString inq_replace(const VString& from, const VString& to) const;
    void replace(const VString& from, const VString& to);
    VString inq_replace_extension(const VString& extension) const;
    void replace_extension(const VString& extension);
    VString inq_insert_before_extension(const VString& text) const;
    void insert_before_extension(const VString& text);
    void cut_out_between(const VString& start, const VString& end);

    // Pieces between occurrences of separator; empty pieces are dropped
    // for both values of flag.
    std::vector<VString> tokenise(VString separator, bool flag) const;
    VString inq_before(VString marker) const;
    VString inq_after(const VString& marker) const;
    int find_substring(const VString& marker);
    // Code units first to last inclusive, clipped at the end.
    VString inq_substring(unsigned int first, unsigned int last) const;

    // printf-style into a buffer of max(1000, 10 x the format's length)
    // bytes, read as UTF-8.
    static VString format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The local date and time in the asctime layout, with a line end.
    static VString inq_date_time();
    // The whole file read as text; empty when it cannot be opened.
    static VString read_text_file(const VString& path);
    // A binary file holding the string as VFile writes it; throws
    // VException when the file cannot be opened. load gives false, and
    // keeps the string, when the file holds no whole string.
    bool save(const VString& path) const;
    bool load(const VString& path);
    void copy_to_clipboard();

    // Operations over growable arrays of strings. The order is Qt's
    // case-sensitive one: code unit by code unit, a prefix first.
    static std::vector<VString> string_vector(const VString& s1);
    static std::vector<VString> string_vector(const VString& s1, const VString& s2);
    static std::vector<VString> string_vector(const VString& s1, const VString& s2, const VString& s3);
    static std::vector<VString> string_vector(const VString& s1, const VString& s2, const VString& s3,
                                              const VString& s4);
    static std::vector<VString> string_vector(const VString& s1, const VString& s2, const VString& s3,
                                              const VString& s4, const VString& s5);
    static QStringList convert_vec_to_qstringlist(const std::vector<VString>& strings);
    // argv[1] to argv[argc - 1], each decoded as UTF-8.
    static std::vector<VString> parse_command_line(int argc, char** argv);
    // The first index of s; -1 when none.
    static int inq_index(const std::vector<VString>& strings, const VString& s);
    // Every element of a equals some element of b.
    static bool inq_is_subset(const std::vector<VString>& a, const std::vector<VString>& b);
    // a sorts strictly before b.
    static bool compare_strings_bool(VString a, VString b);
    // 1 when a sorts before b, -1 after, 0 equal.
    static int compare_strings(VString a, VString b);
    // qsort comparator over two VStringIntPair records by their strings:
    // -1 before, 1 after, 0 equal.
    static int compare_string_int_pairs(const void* p, const void* q);
    static std::vector<VString> sort_string_vector(std::vector<VString> strings);
    // The distinct strings, ascending.
    static std::vector<VString> unique(std::vector<VString> strings);
    // The input indices in ascending order of the strings; equal strings in
    // no defined order.
    static std::vector<int> sort_string_vector_index(std::vector<VString> strings);
    // Asks on the console (standard input) which option to use and returns
    // it; asks again after a number out of range. An empty string for no
    // options, at the end of the input and for an answer that is no number.
    static VString choose_from_string_vector(const std::vector<VString>& options, VString what);

private:
    const QString& text_or_empty() const;
    void free_buffer() const;

    QString* text = nullptr;
    mutable char* buffer = nullptr;
};

// The record that VString::sort_string_vector_index sorts: a string and its
// index in the input array.
struct VStringIntPair
{
    VString string;
    int index;
};

}  // namespace HLXVisionLib
