/*
 * Keeps an ordered list of strings in one std::vector that every operation reads or edits
 * directly, so an index stays meaningful only until an edit moves the strings. Out-of-range
 * requests to the named accessors and editors end in a warning and an empty or false result, while
 * non-const indexing goes straight to the storage. Lookups are linear scans by VString equality,
 * and duplicates are allowed. The stream pair must stay in step: the writer puts the count before
 * the strings, and the reader checks that count before it reserves memory or reads a string.
 */
#include "HLXVisionLib/Base/VStringVector.h"

#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <utility>

namespace HLXVisionLib {

namespace {

// The most strings a stream may announce.
constexpr int max_stream_strings = 1 << 24;

}  // namespace

// Inside the parentheses the name means the parameter, which hides the member; its contents are
// moved, so a caller passing a temporary pays for no copy of the strings.
VStringVector::VStringVector(std::vector<VString> strings) : strings(std::move(strings)) {}

VStringVector::VStringVector(const VString& s1) : strings{s1} {}

VStringVector::VStringVector(const VString& s1, const VString& s2) : strings{s1, s2} {}

VStringVector::VStringVector(const VString& s1, const VString& s2, const VString& s3) : strings{s1, s2, s3} {}

VStringVector::VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4)
    : strings{s1, s2, s3, s4}
{
}

VStringVector::VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4,
                             const VString& s5)
    : strings{s1, s2, s3, s4, s5}
{
}

VStringVector::VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4,
                             const VString& s5, const VString& s6)
    : strings{s1, s2, s3, s4, s5, s6}
{
}

VStringVector::VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4,
                             const VString& s5, const VString& s6, const VString& s7)
    : strings{s1, s2, s3, s4, s5, s6, s7}
{
}

VStringVector::VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4,
                             const VString& s5, const VString& s6, const VString& s7, const VString& s8)
    : strings{s1, s2, s3, s4, s5, s6, s7, s8}
{
}

VStringVector::VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4,
                             const VString& s5, const VString& s6, const VString& s7, const VString& s8,
                             const VString& s9)
    : strings{s1, s2, s3, s4, s5, s6, s7, s8, s9}
{
}

VStringVector::VStringVector(const VString& s1, const VString& s2, const VString& s3, const VString& s4,
                             const VString& s5, const VString& s6, const VString& s7, const VString& s8,
                             const VString& s9, const VString& s10)
    : strings{s1, s2, s3, s4, s5, s6, s7, s8, s9, s10}
{
}

unsigned int VStringVector::inq_no_strings() const
{
    return static_cast<unsigned int>(strings.size());
}

VString VStringVector::inq(unsigned int i) const
{
    // The index is unsigned, so a caller's -1 arrives as a very large number and is caught here
    // too.
    if (i >= strings.size()) {
        VWarn("VStringVector::inq -- index is out of range \n ");
        return VString();
    }
    return strings[i];
}

VString VStringVector::operator[](unsigned int i) const
{
    return inq(i);
}

// Overload resolution picks this form for every non-const list, even for a plain read, so i must
// be below inq_no_strings(). The reference can dangle after push_back, erase or anything else that
// resizes or replaces the list.
VString& VStringVector::operator[](unsigned int i)
{
    return strings[i];
}

std::vector<VString> VStringVector::inq(unsigned int first, unsigned int last) const
{
    // An empty list fails this test for any pair of indices.
    if (first >= strings.size() || last < first || last >= strings.size()) {
        VWarn("VStringVector::inq -- indices not suitable\n");
        return {};
    }
    // The end iterator is exclusive, hence the + 1: first 1 and last 3 copy the three strings 1, 2
    // and 3.
    return std::vector<VString>(strings.begin() + first, strings.begin() + last + 1);
}

std::vector<VString> VStringVector::inq(const VArray& mask) const
{
    // The loop below reads one mask element per string, so the lengths must agree before the raw
    // pointer is used.
    if (mask.inq_no_elements() != strings.size()) {
        VWarn("VStringVector::inq -- mask array not the correct length\n");
        return {};
    }
    std::vector<VString> out;
    const double* m = mask.inq_data_ptr();
    for (size_t i = 0; i < strings.size(); ++i)
        if (!(m[i] == 0))
            out.push_back(strings[i]);
    return out;
}

void VStringVector::push_back(const VString& s)
{
    strings.push_back(s);
}

// Replaces an existing string only: with three strings, index 3 is refused rather than appended.
bool VStringVector::set(unsigned int i, const VString& s)
{
    if (i >= strings.size()) {
        VWarn("VStringVector::set -- array out of range\n");
        return false;
    }
    strings[i] = s;
    return true;
}

void VStringVector::set(const std::vector<VString>& new_strings)
{
    strings = new_strings;
}

bool VStringVector::erase(unsigned int i)
{
    if (i >= strings.size()) {
        VWarn("VStringVector::erase -- index is out of range\n");
        return false;
    }
    // Later strings move down by one, so indices above i that were obtained earlier no longer name
    // the same strings.
    strings.erase(strings.begin() + i);
    return true;
}

bool VStringVector::inq_contains(const VString& s) const
{
    return inq_index(s) >= 0;
}

int VStringVector::inq_index(const VString& s) const
{
    for (size_t i = 0; i < strings.size(); ++i)
        if (strings[i] == s)
            return static_cast<int>(i);
    return -1;
}

std::vector<int> VStringVector::inq_strings_that_contain(const VString& part) const
{
    std::vector<int> out;
    for (size_t i = 0; i < strings.size(); ++i)
        if (strings[i].inq_contains(part))
            out.push_back(static_cast<int>(i));
    return out;
}

// The separator depends on position, not content, so empty strings still get theirs: "a", "" and
// "b" give "a", two spaces and "b".
VString VStringVector::concatenate_with_spaces()
{
    VString out;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (i > 0)
            out.append(VString(" "));
        out.append(strings[i]);
    }
    return out;
}

QStringList VStringVector::to_qstringlist() const
{
    return VString::convert_vec_to_qstringlist(strings);
}

void VStringVector::print()
{
    for (size_t i = 0; i < strings.size(); ++i)
        VPrint(VString(std::to_string(i) + " ") + strings[i]);
}

VStringVector VStringVector::operator+(const VStringVector& other)
{
    VStringVector out(*this);
    out.strings.insert(out.strings.end(), other.strings.begin(), other.strings.end());
    return out;
}

// The list itself grows; the returned value is a separate copy of the result.
VStringVector VStringVector::operator+=(const VStringVector& other)
{
    // A copy first: other may be this list.
    const std::vector<VString> added = other.strings;
    strings.insert(strings.end(), added.begin(), added.end());
    return *this;
}

VStringVector VStringVector::operator+(const VString& s)
{
    VStringVector out(*this);
    out.strings.push_back(s);
    return out;
}

VStringVector VStringVector::operator+=(const VString& s)
{
    strings.push_back(s);
    return *this;
}

bool VStringVector::operator==(const VStringVector& other)
{
    // This also keeps other.strings[i] in range below. The test is not symmetric: {a} == {a, b} is
    // true, {a, b} == {a} is false.
    if (other.strings.size() < strings.size())
        return false;
    for (size_t i = 0; i < strings.size(); ++i)
        if (!(strings[i] == other.strings[i]))
            return false;
    return true;
}

void VStringVector::write_to_stream(ZWStream& stream)
{
    stream.put(static_cast<int>(strings.size()));
    for (VString& s : strings)
        s.write_to_stream(stream);
}

bool VStringVector::read_from_stream(ZRStream& stream)
{
    strings.clear();
    int count = 0;
    if (!stream.get(&count)) {
        VWarn("VStringVector::read_from_stream -- the string count cannot be read\n");
        return false;
    }
    // Every string takes at least its zero byte.
    const long long known = stream.inq_known_nbytes_left();
    // A negative known count skips the size comparison and leaves only the fixed limit. With 6
    // bytes left, a count of 6 passes (six empty strings would fit) and 7 is refused. Testing
    // before reserve keeps a damaged count from requesting a huge allocation.
    if (count < 0 || count > max_stream_strings || (known >= 0 && count > known)) {
        VWarn("VStringVector::read_from_stream -- invalid string count %d\n", count);
        return false;
    }
    strings.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        VString s;
        // The returned byte count is not examined, so once the count is accepted the list always
        // ends up with exactly that many strings.
        s.read_from_stream(stream);
        strings.push_back(std::move(s));
    }
    return true;
}

void VStringVector::read_from_text_file(const VString& path)
{
    // Cleared before the file is opened, because the VFile constructor may throw and the old
    // strings must not survive that.
    strings.clear();
    VFile file(path, VFile::READ_TEXT);
    VString line;
    // The same line object is refilled on each pass, so push_back has to store a copy; the first
    // failed read ends the loop.
    while (file.read(&line))
        strings.push_back(line);
}

}  // namespace HLXVisionLib
