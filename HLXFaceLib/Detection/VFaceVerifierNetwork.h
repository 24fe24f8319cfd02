// VFaceVerifierNetwork: the face detector's verifier, a small convolutional
// network of dlib on an 8-bit grey 48 x 48 patch: convolution of 6 filters
// 5 x 5 (stride 1, padding 2), ReLU, 2 x 2 max pooling (stride 2),
// convolution of 16 filters 5 x 5 (stride 1, padding 2), ReLU, 2 x 2 max
// pooling (stride 2), fully connected 120, ReLU, fully connected 84, ReLU,
// fully connected 1 (each fully connected layer with a bias), trained with
// dlib's binary log loss. Its single output is the patch's faciness: larger
// is more face-like, 0 the even odds of the loss.
//
// The weights are the data folder's "data/img_h1uu.dat" in dlib's
// serialisation of that network type. A network never read scores nothing
// (inq_is_loaded is false). One thread at a time.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <dlib/dnn.h>

namespace HLXFaceLib {

class VFaceVerifierNetwork
{
public:
    using Network = dlib::loss_binary_log<dlib::fc<
        1, dlib::relu<dlib::fc<
               84, dlib::relu<dlib::fc<
                       120, dlib::max_pool<
                                2, 2, 2, 2,
                                dlib::relu<dlib::con<
                                    16, 5, 5, 1, 1,
                                    dlib::max_pool<2, 2, 2, 2,
                                                   dlib::relu<dlib::con<6, 5, 5, 1, 1,
                                                                        dlib::input<dlib::matrix<unsigned char>>>>>>>>>>>>>>;
    // The side of the network's input.
    static constexpr int s_input_side = 48;
    // Far larger than the network's weights (about 1.3 MB); a bigger file
    // is refused before it is read.
    static constexpr long long s_max_file_bytes = 8LL * 1024 * 1024;

    VFaceVerifierNetwork() = default;
    VFaceVerifierNetwork(const VFaceVerifierNetwork&) = delete;
    VFaceVerifierNetwork& operator=(const VFaceVerifierNetwork&) = delete;

    // Reads the network from the file; a missing, oversized, cut or damaged
    // file, or one of another network type, throws HLXVisionLib::VException
    // naming the path and leaves this network as it was.
    void load(const HLXVisionLib::VString& path);
    bool inq_is_loaded() const { return loaded; }
    // The network's output on a 48 x 48 patch; 0 for a patch of another
    // size or before a load.
    double inq_score(const dlib::matrix<unsigned char>& patch);

private:
    Network network;
    bool loaded = false;
};

}  // namespace HLXFaceLib
