// HairNetInstance: one copy of the hair network (HairNetStack.h) with its
// reusable input tensor and the output image of its last run. A copy keeps
// its intermediate results inside its layers, so one copy runs one input at
// a time; separate copies run in parallel without locks.
//
//   HairNetInstance net(folder + "hair_class_conv_all.net");   // throws
//   const VImage& p = net.run(crop, VRect(...));              // 8-bit map
//
// The file is dlib's serialisation of the whole network. Before dlib reads
// it, a file larger than the stack's weights need, or one whose strings and
// tensors claim more bytes than follow them, is refused, so that a damaged
// file cannot make dlib allocate without bound.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>
#include <vector>

namespace HLXFaceLib {

struct rgbxy;

class HairNetInstance
{
public:
    // Reads the network; throws HLXVisionLib::VException naming the file
    // (with dlib's message when dlib refused it).
    explicit HairNetInstance(const HLXVisionLib::VString& path);
    ~HairNetInstance();
    HairNetInstance(const HairNetInstance&) = delete;
    HairNetInstance& operator=(const HairNetInstance&) = delete;

    // The probability image for one colour image and the rectangle it
    // covers in the positional frame; an empty image, with a warning, for
    // an image that is not three layers of at least 8 x 8 pixels.
    const HLXVisionLib::VImage& run(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& rect);
    // Records [first, last) of one size: one image each into out (resized).
    // False, with a warning and out emptied, for no record or bad records.
    bool run(const rgbxy* first, const rgbxy* last, std::vector<HLXVisionLib::VImage>* out);
    // The image of the last single run.
    const HLXVisionLib::VImage& inq_output() const { return output; }
    // The network's output values of the last run (samples, rows, columns
    // in dlib's order; one channel) before the loss layer made bytes of them.
    std::vector<float> inq_output_values() const;

    // A convolution's learnt values: weights[((f * inputs + c) * side + r) *
    // side + col], one bias per filter.
    struct Convolution {
        long filters = 0;
        long inputs = 0;
        long side = 0;
        long pad = 0;
        std::vector<float> weights;
        std::vector<float> biases;
    };
    // The six convolutions from the input on.
    std::vector<Convolution> inq_convolutions() const;

    // The stack's learnt values and the largest file accepted.
    static long long inq_no_parameters();
    static long long inq_max_file_bytes();

    // Writes a network of the stack whose weights are drawn from seed
    // (uniform in +-sqrt(6 / (fan in + fan out)), biases in +-0.1): no
    // trained hair network exists, and tests and benchmarks run this one.
    // With an output_gain other than 1 the last convolution's weights and
    // bias are multiplied by it, and its bias moved so that the output's
    // mean over a colour gradient covering the template frame is 0: a gain
    // well above 1 spreads the probabilities over 0..255. Throws VException
    // when the file cannot be written.
    static void s_write_random_network(const HLXVisionLib::VString& path, unsigned long seed,
                                       double output_gain = 1.0);

private:
    struct Network;
    std::unique_ptr<Network> network;
    HLXVisionLib::VImage output;
};

}  // namespace HLXFaceLib
