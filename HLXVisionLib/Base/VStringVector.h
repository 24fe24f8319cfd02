// VStringVector: a list of strings in insertion order with checked access,
// concatenation, membership tests, stream and text-file input and output.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <QStringList>

#include <vector>

class ZWStream;
class ZRStream;

namespace HLXVisionLib {

class VArray;

class VStringVector
{
public:
    VStringVector() = default;
    VStringVector(std::vector<VString> strings);
    VStringVector(const VStringVector& other) = default;
    VStringVector& operator=(const VStringVector& other) = default;
    explicit VStringVector(const VString& s1);
    VStringVector(const VString& s1, const VString& s2);
    VStringVector(const VString& s1, const VString& s2, const VString& s3);
    VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4);
    VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4, const VString& s5);
    VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4, const VString& s5,
                  const VString& s6);
    VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4, const VString& s5,
                  const VString& s6, const VString& s7);
    VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4, const VString& s5,
                  const VString& s6, const VString& s7, const VString& s8);
    VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4, const VString& s5,
                  const VString& s6, const VString& s7, const VString& s8, const VString& s9);
    VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4, const VString& s5,
                  const VString& s6, const VString& s7, const VString& s8, const VString& s9, const VString& s10);

    unsigned int inq_no_strings() const;
    // A copy of string i; out of range: a warning and an empty string.
    VString inq(unsigned int i) const;
    VString operator[](unsigned int i) const;
    // The stored string itself, unchecked.
    VString& operator[](unsigned int i);
    // Strings first to last, both included; unsuitable indices: a warning
    // and an empty array.
    std::vector<VString> inq(unsigned int first, unsigned int last) const;
    // The strings whose mask element (in storage order, one per string) is
    // not 0, NaN included; a mask of another length warns and gives none.
    std::vector<VString> inq(const VArray& mask) const;

    void push_back(const VString& s);
    bool set(unsigned int i, const VString& s);
    void set(const std::vector<VString>& strings);
    bool erase(unsigned int i);

    bool inq_contains(const VString& s) const;
    // The first index of s; -1 when none.
    int inq_index(const VString& s) const;
    // Ascending indices of the strings that contain part.
    std::vector<int> inq_strings_that_contain(const VString& part) const;
    VString concatenate_with_spaces();
    QStringList to_qstringlist() const;
    // One message per string: the index, a space and the string.
    void print();

    VStringVector operator+(const VStringVector& other);
    VStringVector operator+=(const VStringVector& other);
    VStringVector operator+(const VString& s);
    VStringVector operator+=(const VString& s);
    // Each string of this list equals the one at the same index in other:
    // a prefix test, so an empty list equals any list. False when other is
    // shorter than this list.
    bool operator==(const VStringVector& other);

    // The count (32-bit big-endian) and each string as UTF-8 with a zero.
    void write_to_stream(ZWStream& stream);
    // Replaces the list with the strings of the stream; strings missing
    // from a short stream come back empty. A count that cannot be read, is
    // negative, exceeds the bytes the stream is known to hold or 2^24 leaves
    // the list empty, with a warning, and gives false.
    bool read_from_stream(ZRStream& stream);
    // Every line of the text file, without its terminator; throws
    // VException when the file cannot be opened (the list is empty then).
    void read_from_text_file(const VString& path);

private:
    std::vector<VString> strings;
};

}  // namespace HLXVisionLib
