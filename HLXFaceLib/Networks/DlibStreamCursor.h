// DlibStreamCursor: reads through dlib's binary serialisation of a network
// without allocating, for the checks that run before dlib's own reading
// (which allocates whatever a string or tensor claims before it reads it).
// Each call consumes one item and answers false when the item is malformed
// or claims more bytes than follow it; after a false the position is not
// meaningful.
#pragma once

#include <cstddef>
#include <string>

namespace HLXFaceLib {

class DlibStreamCursor
{
public:
    // The bytes are not copied: they must outlive the cursor.
    explicit DlibStreamCursor(const std::string& bytes) : b(bytes) {}

    // dlib's integers: a control byte (size in the low four bits, sign in
    // the top bit), then that many bytes, least significant first. A
    // magnitude beyond long long is refused only when the value is asked
    // for.
    bool integer(long long* value = nullptr);
    bool integers(int n);
    bool integer_equal(long long expected);
    // Reals in dlib's binary form: mantissa and exponent as integers.
    bool reals(int n);
    // A bool: one ASCII '0' or '1'.
    bool flag();
    // A string: its length, then its bytes.
    bool string();
    bool string_equal(const char* expected);
    // A tensor shape: the version, four dimensions, then four bytes per
    // element when it holds data (an alias view holds none).
    bool shape(long long version, bool data);
    bool tensor() { return shape(2, true); }

    bool inq_at_end() const { return at == b.size(); }

private:
    const std::string& b;
    std::size_t at = 0;
};

}  // namespace HLXFaceLib
