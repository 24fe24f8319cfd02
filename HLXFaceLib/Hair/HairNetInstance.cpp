#include "HLXFaceLib/Hair/HairNetInstance.h"

#include "HLXFaceLib/Hair/HairNetStack.h"
#include "HLXFaceLib/Networks/DlibStreamCursor.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VRgb.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <sstream>
#include <string>

namespace HLXFaceLib {

using HLXVisionLib::VException;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

struct HairNetInstance::Network {
    hairnet::stack_type net;
    dlib::resizable_tensor input;
};

namespace {

// Bytes a file may hold beyond the weights: the layers' tags, sizes and
// flags (about 700 bytes for the stack) with room for the empty tensors.
constexpr long long header_allowance = 64 * 1024;

// dlib's serialisation of the stack, walked without allocating: each
// string and tensor must fit in the bytes that follow it. Tags and layer
// parameters are left to dlib's own checks, which name what differs.
class StreamWalk
{
public:
    explicit StreamWalk(const std::string& bytes) : c(bytes) {}

    bool stack()
    {
        // The loss: its version and tag.
        if (!c.integer_equal(1) || !c.string())
            return false;
        // Layers 1 to 13 from the top each give their version first.
        const int layers = 14;
        for (int i = 0; i + 1 < layers; ++i)
            if (!c.integer_equal(2))
                return false;
        // The bottom layer: version, input tag, details, flags, its three
        // tensors and the sample expansion factor.
        if (!c.integer_equal(3) || !c.string() || !convolution() || !layer_state() || !c.integer())
            return false;
        // Then, bottom to top, each layer's details and state.
        const char kinds[] = {'r', 'p', 'c', 'r', 'p', 'c', 'r', 'p', 'c', 'r', 'c', 'r', 'c'};
        for (char k : kinds) {
            const bool details = k == 'c' ? convolution() : k == 'p' ? (c.string() && c.integers(6)) : c.string();
            if (!details || !layer_state())
                return false;
        }
        return c.inq_at_end();
    }

private:
    // A convolution: tag, parameters, seven sizes, the filter and bias
    // views, four multipliers (each a mantissa and an exponent) and the
    // bias flag.
    bool convolution()
    {
        return c.string() && c.tensor() && c.integers(7) && c.shape(1, false) && c.shape(1, false) && c.reals(4) &&
               c.flag();
    }
    // The three flags and three tensors every layer keeps.
    bool layer_state() { return c.flag() && c.flag() && c.flag() && c.tensor() && c.tensor() && c.tensor(); }

    DlibStreamCursor c;
};

std::vector<dlib::tensor*> parameter_tensors(hairnet::stack_type& net)
{
    return {&dlib::layer<14>(net).layer_details().get_layer_params(),
            &dlib::layer<11>(net).layer_details().get_layer_params(),
            &dlib::layer<8>(net).layer_details().get_layer_params(),
            &dlib::layer<5>(net).layer_details().get_layer_params(),
            &dlib::layer<3>(net).layer_details().get_layer_params(),
            &dlib::layer<1>(net).layer_details().get_layer_params()};
}

std::vector<long> filter_counts(hairnet::stack_type& net)
{
    return {dlib::layer<14>(net).layer_details().num_filters(), dlib::layer<11>(net).layer_details().num_filters(),
            dlib::layer<8>(net).layer_details().num_filters(),  dlib::layer<5>(net).layer_details().num_filters(),
            dlib::layer<3>(net).layer_details().num_filters(),  dlib::layer<1>(net).layer_details().num_filters()};
}

struct Shape {
    long filters, inputs, side, pad;
};
constexpr Shape shapes[] = {{6, 5, 5, 2}, {16, 6, 5, 2}, {32, 16, 5, 2}, {120, 32, 7, 3}, {84, 120, 7, 3}, {1, 84, 1, 0}};

}  // namespace

HairNetInstance::HairNetInstance(const VString& path) : network(new Network)
{
    const std::string file = path.to_std_string();
    const VString bad = VString("HairNetInstance -- the hair network cannot be read: ") + path;
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw VException(bad + VString(" (Unable to open ") + path + VString(" for reading.)"));
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0 || size > inq_max_file_bytes())
            throw VException(bad + VString(" (larger than the network's weights need)"));
        in.seekg(0, std::ios::beg);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!StreamWalk(bytes).stack())
        throw VException(bad + VString(" (not the hair network's layers, or sizes beyond the file)"));
    try {
        std::istringstream stream(bytes);
        dlib::deserialize(network->net, stream);
        if (stream.peek() != std::char_traits<char>::eof())
            throw VException(bad + VString(" (bytes after the network)"));
    } catch (const VException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw VException(bad + VString(" (it claims more memory than there is)"));
    } catch (const std::exception& e) {
        throw VException(bad + VString(" (") + VString(e.what()) + VString(")"));
    }
    // dlib checks the kernels, strides and paddings as it reads, but takes
    // a convolution's number of filters from the file: a count other than
    // the stack's would only show as a failed assertion in the first run.
    // A network that was never set up holds no weights at all.
    const std::vector<long> filters = filter_counts(network->net);
    const std::vector<dlib::tensor*> params = parameter_tensors(network->net);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Shape& s = shapes[i];
        if (filters[i] != s.filters)
            throw VException(bad + VString(" (convolution ") + VString(std::to_string(i + 1)) +
                             VString(" has ") + VString(std::to_string(filters[i])) + VString(" filters, the stack ") +
                             VString(std::to_string(s.filters)) + VString(")"));
        if (params[i]->size() != static_cast<std::size_t>(s.filters * (s.inputs * s.side * s.side + 1)))
            throw VException(bad + VString(" (convolution ") + VString(std::to_string(i + 1)) +
                             VString(" holds no weights of the stack's size)"));
    }
}

HairNetInstance::~HairNetInstance() = default;

long long HairNetInstance::inq_no_parameters()
{
    return hairnet::no_parameters;
}

long long HairNetInstance::inq_max_file_bytes()
{
    return 4 * hairnet::no_parameters + header_allowance;
}

const VImage& HairNetInstance::run(const VImage& image, const VRect& rect)
{
    rgbxy record{image, rect};
    std::vector<VImage> out;
    if (run(&record, &record + 1, &out))
        output = out.front();
    else
        output = VImage();
    return output;
}

bool HairNetInstance::run(const rgbxy* first, const rgbxy* last, std::vector<VImage>* out)
{
    out->clear();
    if (!first || last <= first) {
        VWarn("HairNetInstance::run -- no input\n");
        return false;
    }
    for (const rgbxy* r = first; r != last; ++r) {
        if (r->image.inq_no_layers() != 3 || r->image.inq_no_rows() < 8 || r->image.inq_no_cols() < 8 ||
            r->image.inq_no_rows() != first->image.inq_no_rows() ||
            r->image.inq_no_cols() != first->image.inq_no_cols()) {
            VWarn("HairNetInstance::run -- the inputs are not colour images of one size of at least 8 x 8\n");
            return false;
        }
    }
    try {
        hairnet::stack_type& net = network->net;
        net.to_tensor(first, last, network->input);
        net.subnet().forward(network->input);
        out->resize(static_cast<std::size_t>(last - first));
        net.loss_details().to_label(network->input, net.subnet(), out->begin());
    } catch (const std::exception& e) {
        VWarn("HairNetInstance::run -- %s\n", e.what());
        out->clear();
        return false;
    }
    return true;
}

std::vector<float> HairNetInstance::inq_output_values() const
{
    const dlib::tensor& t = network->net.subnet().get_output();
    return std::vector<float>(t.host(), t.host() + t.size());
}

std::vector<HairNetInstance::Convolution> HairNetInstance::inq_convolutions() const
{
    std::vector<Convolution> out;
    const std::vector<dlib::tensor*> params = parameter_tensors(network->net);
    for (std::size_t i = 0; i < params.size(); ++i) {
        Convolution c;
        c.filters = shapes[i].filters;
        c.inputs = shapes[i].inputs;
        c.side = shapes[i].side;
        c.pad = shapes[i].pad;
        const std::size_t n = static_cast<std::size_t>(c.filters * c.inputs * c.side * c.side);
        const float* p = params[i]->host();
        if (params[i]->size() == n + static_cast<std::size_t>(c.filters)) {
            c.weights.assign(p, p + n);
            c.biases.assign(p + n, p + n + c.filters);
        }
        out.push_back(std::move(c));
    }
    return out;
}

void HairNetInstance::s_write_random_network(const VString& path, unsigned long seed, double output_gain)
{
    std::unique_ptr<hairnet::stack_type> net(new hairnet::stack_type);
    // One small run sets the layers up, which sizes their weights.
    rgbxy record{VImage(16, 16, 3), VRect(16, 16)};
    record.image.set_rgb(HLXVisionLib::VRgb(128, 128, 128));
    dlib::resizable_tensor input;
    net->to_tensor(&record, &record + 1, input);
    net->subnet().forward(input);
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
    const std::vector<dlib::tensor*> params = parameter_tensors(*net);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Shape& s = shapes[i];
        const long n = s.filters * s.inputs * s.side * s.side;
        const double fan = static_cast<double>(s.inputs * s.side * s.side + s.filters * s.side * s.side);
        std::uniform_real_distribution<float> weight(-static_cast<float>(std::sqrt(6 / fan)),
                                                     static_cast<float>(std::sqrt(6 / fan)));
        std::uniform_real_distribution<float> bias(-0.1f, 0.1f);
        float* p = params[i]->host();
        for (long k = 0; k < n; ++k)
            p[k] = weight(generator);
        for (long k = 0; k < s.filters; ++k)
            p[n + k] = bias(generator);
    }
    if (output_gain != 1.0) {
        // Centred on a colour gradient over the template's frame, then
        // spread: the output less its mean there, times the gain.
        rgbxy calibration{VImage(64, 64, 3), VRect(VPoint2D(240, 320), 480, 640, 0)};
        for (unsigned int r = 0; r < 64; ++r)
            for (unsigned int c = 0; c < 64; ++c)
                calibration.image.set_rgb(r, c, HLXVisionLib::VRgb(static_cast<int>(4 * r), static_cast<int>(4 * c),
                                                                   static_cast<int>(2 * (r + c))));
        net->to_tensor(&calibration, &calibration + 1, input);
        net->subnet().forward(input);
        const dlib::tensor& out = net->subnet().get_output();
        double mean = 0;
        for (std::size_t k = 0; k < out.size(); ++k)
            mean += out.host()[k];
        mean /= static_cast<double>(std::max<std::size_t>(1, out.size()));
        dlib::tensor& last = *params.back();
        float* p = last.host();
        for (std::size_t k = 0; k < last.size(); ++k)
            p[k] = static_cast<float>(p[k] * output_gain);
        p[last.size() - 1] = static_cast<float>(p[last.size() - 1] - output_gain * mean);
    }
    net->clean();
    std::ofstream out(path.to_std_string(), std::ios::binary);
    if (!out)
        throw VException(VString("HairNetInstance::s_write_random_network -- cannot write ") + path);
    dlib::serialize(*net, out);
    if (!out)
        throw VException(VString("HairNetInstance::s_write_random_network -- cannot write ") + path);
}

}  // namespace HLXFaceLib
