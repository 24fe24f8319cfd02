// The face detector's verifier network: a network of the type written by
// dlib's serialize with random weights reads back and scores patches as
// dlib's own copy of it does; missing, cut, damaged, oversized and padded
// files throw with the path and leave the network as it was.
#include "HLXFaceLib/Detection/VFaceVerifierNetwork.h"

#include "HLXVisionLib/Base/VException.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <sstream>

using HLXFaceLib::VFaceVerifierNetwork;

namespace {

// A network of the verifier's type with dlib's random initial weights (set
// up by one forward pass), and a patch of a ramp and a disc.
dlib::matrix<unsigned char> test_patch(int shift)
{
    dlib::matrix<unsigned char> m(48, 48);
    for (long r = 0; r < 48; ++r)
        for (long c = 0; c < 48; ++c) {
            const long dr = r - 24, dc = c - 20 - shift;
            m(r, c) = static_cast<unsigned char>(dr * dr + dc * dc < 144 ? 230 : (r * 3 + c * 2 + shift) & 255);
        }
    return m;
}

std::string random_network_bytes(VFaceVerifierNetwork::Network* net)
{
    (*net)(test_patch(0));
    std::ostringstream out;
    dlib::serialize(*net, out);
    return out.str();
}

void write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

TEST(VFaceVerifierNetwork, ReadsDlibsSerialisationAndScoresAsDlib)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VFaceVerifierNetwork::Network reference;
    const std::string bytes = random_network_bytes(&reference);
    const std::string path = dir.path().toStdString() + "/img_h1uu.dat";
    write(path, bytes);
    VFaceVerifierNetwork verifier;
    EXPECT_FALSE(verifier.inq_is_loaded());
    EXPECT_EQ(verifier.inq_score(test_patch(0)), 0.0);
    verifier.load(path);
    ASSERT_TRUE(verifier.inq_is_loaded());
    double lo = 1e300, hi = -1e300;
    for (const int shift : {0, 5, 11}) {
        const double expected = reference(test_patch(shift));
        EXPECT_EQ(verifier.inq_score(test_patch(shift)), expected) << shift;
        lo = std::min(lo, expected);
        hi = std::max(hi, expected);
    }
    // The patches differ to the network.
    EXPECT_LT(lo, hi);
    // A patch of another size scores nothing.
    EXPECT_EQ(verifier.inq_score(dlib::matrix<unsigned char>(40, 48)), 0.0);
}

TEST(VFaceVerifierNetwork, DamagedFilesThrowWithThePathAndKeepTheNetwork)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VFaceVerifierNetwork::Network reference;
    const std::string good = random_network_bytes(&reference);
    const std::string good_path = dir.path().toStdString() + "/good.dat";
    write(good_path, good);
    VFaceVerifierNetwork verifier;
    verifier.load(good_path);
    const double before = verifier.inq_score(test_patch(3));

    std::string flipped = good;
    flipped[1] = static_cast<char>(~flipped[1]);
    // Another network type: one filter less in the first convolution.
    std::string other;
    {
        using Other = dlib::loss_binary_log<dlib::fc<1, dlib::relu<dlib::con<5, 5, 5, 1, 1,
                                                     dlib::input<dlib::matrix<unsigned char>>>>>>;
        Other o;
        o(test_patch(0));
        std::ostringstream out;
        dlib::serialize(o, out);
        other = out.str();
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"cut after a few bytes", good.substr(0, 12)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut by one byte", good.substr(0, good.size() - 1)},
        {"the first layer's name damaged", flipped},
        {"bytes after the network", good + "tail"},
        {"another network type", other},
        {"oversized", std::string(static_cast<std::size_t>(VFaceVerifierNetwork::s_max_file_bytes) + 1, '\0')},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path().toStdString() + "/img_h1uu.dat";
        write(path, c.bytes);
        try {
            verifier.load(path);
            ADD_FAILURE() << c.what << " was read";
        } catch (const HLXVisionLib::VException& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_TRUE(verifier.inq_is_loaded()) << c.what;
        EXPECT_EQ(verifier.inq_score(test_patch(3)), before) << c.what;
    }
    EXPECT_THROW(verifier.load(dir.path().toStdString() + "/missing.dat"), HLXVisionLib::VException);
    VFaceVerifierNetwork fresh;
    EXPECT_THROW(fresh.load(dir.path().toStdString()), HLXVisionLib::VException);
    EXPECT_FALSE(fresh.inq_is_loaded());
}
