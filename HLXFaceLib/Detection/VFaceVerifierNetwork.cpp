#include "HLXFaceLib/Detection/VFaceVerifierNetwork.h"

#include "HLXVisionLib/Base/VException.h"

#include <QFileInfo>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <sstream>

using HLXVisionLib::VException;
using HLXVisionLib::VString;

namespace HLXFaceLib {

namespace {

// Walks dlib's serialisation of the verifier's network type without
// allocating: every size a tensor or a string claims must fit in the bytes
// that follow, so that dlib's own reading, which allocates what the file
// claims before it reads it, never asks for more than the file holds.
class LayoutCheck
{
public:
    explicit LayoutCheck(const std::string& bytes) : b(bytes) {}

    // The whole stream: the loss layer over the layers from the top.
    bool network()
    {
        // Top to bottom below the loss: fc 1, relu, fc 84, relu, fc 120,
        // max_pool, relu, con 16, max_pool, relu, con 6 over the input.
        const char kinds[] = {'f', 'r', 'f', 'r', 'f', 'm', 'r', 'c', 'm', 'r', 'c'};
        const int n = static_cast<int>(sizeof(kinds));
        if (!integer_equal(1) || !string_equal("loss_binary_log_"))
            return false;
        for (int i = 0; i + 1 < n; ++i)
            if (!integer_equal(2))
                return false;
        // The bottom layer holds the input.
        if (!integer_equal(3) || !string_equal("input<matrix>") || !details(kinds[n - 1]) || !flags() || !tensor() ||
            !tensor() || !tensor() || !integer())
            return false;
        for (int i = n - 2; i >= 0; --i)
            if (!details(kinds[i]) || !flags() || !tensor() || !tensor() || !tensor())
                return false;
        return at == b.size();
    }

private:
    bool details(char kind)
    {
        switch (kind) {
        case 'c':  // con_
            return string_equal("con_5") && tensor() && integers(7) && alias() && alias() && reals(4) && flag();
        case 'f':  // fc_
            return string_equal("fc_3") && integers(2) && tensor() && alias() && alias() && integer() && reals(4) &&
                   flag();
        case 'r':
            return string_equal("relu_");
        case 'm':
            return string_equal("max_pool_2") && integers(6);
        default:
            return false;
        }
    }
    // dlib's integers: a control byte (size in the low four bits, sign in
    // the top bit), then that many bytes, least significant first.
    bool integer(long long* value = nullptr)
    {
        if (at >= b.size())
            return false;
        const unsigned char c = static_cast<unsigned char>(b[at++]);
        const unsigned n = c & 0x0F;
        if (n == 0 || n > 8 || (c & 0x70) != 0 || b.size() - at < n)
            return false;
        unsigned long long v = 0;
        for (unsigned k = 0; k < n; ++k)
            v |= static_cast<unsigned long long>(static_cast<unsigned char>(b[at + k])) << (8 * k);
        at += n;
        if (value) {
            if (v > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                return false;
            *value = (c & 0x80) ? -static_cast<long long>(v) : static_cast<long long>(v);
        }
        return true;
    }
    bool integers(int n)
    {
        for (int i = 0; i < n; ++i)
            if (!integer())
                return false;
        return true;
    }
    bool integer_equal(long long expected)
    {
        long long v = 0;
        return integer(&v) && v == expected;
    }
    // Reals in dlib's binary form: mantissa and exponent as integers.
    bool reals(int n)
    {
        for (int i = 0; i < n; ++i)
            if (!integer() || !integer())
                return false;
        return true;
    }
    // A bool: one ASCII '0' or '1'.
    bool flag()
    {
        if (at >= b.size() || (b[at] != '0' && b[at] != '1'))
            return false;
        ++at;
        return true;
    }
    bool flags() { return flag() && flag() && flag(); }
    bool string_equal(const char* expected)
    {
        long long n = 0;
        if (!integer(&n) || n < 0 || static_cast<unsigned long long>(n) > b.size() - at)
            return false;
        const bool same = b.compare(at, static_cast<std::size_t>(n), expected) == 0;
        at += static_cast<std::size_t>(n);
        return same;
    }
    // Version 2, four dimensions, then four bytes per element.
    bool tensor()
    {
        if (!integer_equal(2))
            return false;
        unsigned long long elements = 1;
        for (int d = 0; d < 4; ++d) {
            long long v = 0;
            if (!integer(&v) || v < 0 || static_cast<unsigned long long>(v) > b.size())
                return false;
            elements *= static_cast<unsigned long long>(v);
            if (elements > b.size())
                return false;
        }
        if (elements * 4 > b.size() - at)
            return false;
        at += static_cast<std::size_t>(elements * 4);
        return true;
    }
    // Version 1 and four dimensions, no data.
    bool alias()
    {
        if (!integer_equal(1))
            return false;
        for (int d = 0; d < 4; ++d) {
            long long v = 0;
            if (!integer(&v) || v < 0 || static_cast<unsigned long long>(v) > b.size())
                return false;
        }
        return true;
    }

    const std::string& b;
    std::size_t at = 0;
};

}  // namespace

void VFaceVerifierNetwork::load(const VString& path)
{
    const QString file = path.to_q_string();
    const QFileInfo info(file);
    const VString bad = VString("VFaceVerifierNetwork -- the face verifier file cannot be read: ") + path;
    if (!info.exists() || !info.isFile() || info.size() > s_max_file_bytes)
        throw VException(bad);
    Network read;
    try {
        std::ifstream in(file.toStdString(), std::ios::binary);
        if (!in)
            throw VException(bad);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!LayoutCheck(bytes).network())
            throw VException(bad + VString(" (not the verifier network's layout, or sizes beyond the file)"));
        std::istringstream stream(bytes);
        dlib::deserialize(read, stream);
        // Bytes left over belong to no network of this type.
        if (stream.peek() != std::char_traits<char>::eof())
            throw VException(bad + VString(" (bytes after the network)"));
        // Weights that are not numbers show in the output of any patch.
        const dlib::matrix<unsigned char> grey = dlib::uniform_matrix<unsigned char>(s_input_side, s_input_side, 128);
        if (!std::isfinite(read(grey)))
            throw VException(bad + VString(" (weights that are not finite)"));
    } catch (const VException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw VException(bad + VString(" (it claims more memory than there is)"));
    } catch (const std::exception& e) {
        throw VException(bad + VString(" (") + VString(e.what()) + VString(")"));
    }
    network = std::move(read);
    loaded = true;
}

double VFaceVerifierNetwork::inq_score(const dlib::matrix<unsigned char>& patch)
{
    if (!loaded || patch.nr() != s_input_side || patch.nc() != s_input_side)
        return 0.0;
    const double score = network(patch);
    return std::isfinite(score) ? score : 0.0;
}

}  // namespace HLXFaceLib
