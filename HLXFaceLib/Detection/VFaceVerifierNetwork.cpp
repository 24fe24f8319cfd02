#include "HLXFaceLib/Detection/VFaceVerifierNetwork.h"

#include "HLXFaceLib/Networks/DlibStreamCursor.h"

#include "HLXVisionLib/Base/VException.h"

#include <QFileInfo>

#include <cmath>
#include <fstream>
#include <iterator>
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
    explicit LayoutCheck(const std::string& bytes) : c(bytes) {}

    // The whole stream: the loss layer over the layers from the top.
    bool network()
    {
        // Top to bottom below the loss: fc 1, relu, fc 84, relu, fc 120,
        // max_pool, relu, con 16, max_pool, relu, con 6 over the input.
        const char kinds[] = {'f', 'r', 'f', 'r', 'f', 'm', 'r', 'c', 'm', 'r', 'c'};
        const int n = static_cast<int>(sizeof(kinds));
        if (!c.integer_equal(1) || !c.string_equal("loss_binary_log_"))
            return false;
        for (int i = 0; i + 1 < n; ++i)
            if (!c.integer_equal(2))
                return false;
        // The bottom layer holds the input.
        if (!c.integer_equal(3) || !c.string_equal("input<matrix>") || !details(kinds[n - 1]) || !flags() ||
            !c.tensor() || !c.tensor() || !c.tensor() || !c.integer())
            return false;
        for (int i = n - 2; i >= 0; --i)
            if (!details(kinds[i]) || !flags() || !c.tensor() || !c.tensor() || !c.tensor())
                return false;
        return c.inq_at_end();
    }

private:
    bool details(char kind)
    {
        switch (kind) {
        case 'c':  // con_
            return c.string_equal("con_5") && c.tensor() && c.integers(7) && alias() && alias() && c.reals(4) &&
                   c.flag();
        case 'f':  // fc_
            return c.string_equal("fc_3") && c.integers(2) && c.tensor() && alias() && alias() && c.integer() &&
                   c.reals(4) && c.flag();
        case 'r':
            return c.string_equal("relu_");
        case 'm':
            return c.string_equal("max_pool_2") && c.integers(6);
        default:
            return false;
        }
    }
    bool flags() { return c.flag() && c.flag() && c.flag(); }
    // A view of a tensor: version 1 and four dimensions, no data.
    bool alias() { return c.shape(1, false); }

    DlibStreamCursor c;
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
