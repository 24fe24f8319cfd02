#include "BodySculpting/Skeleton/SkeletonScaleEstimate.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include <algorithm>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// The core streams carry a double as its 64 IEEE bits, most significant
// byte first: the high word, then the low word.
void put_double(ZWStream& stream, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    stream.put(static_cast<unsigned int>(bits >> 32));
    stream.put(static_cast<unsigned int>(bits & 0xffffffffu));
}

bool get_double(ZRStream& stream, double* value)
{
    unsigned int high = 0, low = 0;
    if (!stream.get(&high) || !stream.get(&low))
        return false;
    const uint64_t bits = (static_cast<uint64_t>(high) << 32) | low;
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

// An array in its stream form: the dimension count 5, five dimensions
// (columns, rows, layers, then two that are 1 for the arrays held here),
// then the elements as floats. Read here rather than by the array's own
// reader, which stops without failing the stream on a wrong dimension
// count or on more elements than the bytes left, so the rest of the record
// would be misread. A record that fails sets the stream failed.
constexpr long long largest_array = 1 << 20;

bool get_array(ZRStream& stream, VArray* out)
{
    unsigned int k = 0;
    if (!stream.get(&k))
        return false;
    int dims[5] = {0, 0, 0, 0, 0};
    if (k == 5)
        for (int& d : dims)
            if (!stream.get(&d))
                return false;
    // The product, held at most one past the largest array taken here.
    long long count = 1;
    for (int d : dims)
        count = d <= 0 ? 0 : std::min(count * d, largest_array + 1);
    const bool empty = count == 0;
    const bool shaped = k == 5 && dims[0] >= 0 && dims[1] >= 0 && dims[2] >= 0 && dims[3] >= 0 && dims[4] >= 0 &&
                        (empty || (dims[3] == 1 && dims[4] == 1));
    const long long left = stream.inq_known_nbytes_left();
    if (!shaped || count > largest_array || (left >= 0 && 4 * count > left)) {
        VWarn("SkeletonScaleEstimate::read_from_stream -- an array record is not valid\n");
        stream.set_state(rstreamerr_too_large);
        return false;
    }
    // Elements are gathered as they arrive, so a false count costs no more
    // than the data present.
    std::vector<float> values;
    for (long long i = 0; i < count; ++i) {
        float f = 0.0f;
        if (!stream.get(&f))
            return false;
        values.push_back(f);
    }
    VArray a;
    if (!empty) {
        a.zeros(static_cast<unsigned int>(dims[1]), static_cast<unsigned int>(dims[0]),
                static_cast<unsigned int>(dims[2]));
        std::copy(values.begin(), values.end(), a.inq_data_ptr());
    }
    *out = std::move(a);
    return true;
}

}  // namespace

void SkeletonScaleEstimate::clear()
{
    scale = 0.0;
    props.clear();
    foreshortening.clear();
}

double SkeletonScaleEstimate::inq_bone_length(unsigned int bone) const
{
    if (bone >= props.inq_no_elements()) {
        VWarn("SkeletonScaleEstimate::inq_bone_length -- bone %u has no proportion\n", bone);
        return 0.0;
    }
    return scale * props.inq_data_ptr()[bone];
}

void SkeletonScaleEstimate::print_debug_info() const
{
    std::printf("Foreshortening\tProportion\tLength\n");
    const unsigned int n = props.inq_no_elements();
    for (unsigned int j = 0; j < n; ++j) {
        const double f = j < foreshortening.inq_no_elements() ? foreshortening.inq_data_ptr()[j] : 0.0;
        const double p = props.inq_data_ptr()[j];
        std::printf("%3.3f\t%3.3f\t%3.3f\n", f, p, p * scale);
    }
}

VXmlNode SkeletonScaleEstimate::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "SkeletonScaleEstimate");
    node.add_property("scale", scale);
    node.add_property("props", props, doc);
    node.add_property("foreshortening", foreshortening, doc);
    return node;
}

bool SkeletonScaleEstimate::read_from_xml(const VXmlNode& node)
{
    double s = 0.0;
    VArray p, f;
    if (!node.inq_prop_val("scale", &s) || !node.inq_prop_val("props", &p) ||
        !node.inq_prop_val("foreshortening", &f)) {
        VWarn("SkeletonScaleEstimate::read_from_xml -- the estimate is incomplete\n");
        return false;
    }
    scale = s;
    props = std::move(p);
    foreshortening = std::move(f);
    return true;
}

bool SkeletonScaleEstimate::write_binary(VFile& file) const
{
    if (!file.write(scale) || !file.write(props))
        return false;
    return file.write(foreshortening);
}

bool SkeletonScaleEstimate::read_binary(VFile& file)
{
    double s = 0.0;
    VArray p, f;
    if (!file.read(&s) || !file.read(&p) || !file.read(&f))
        return false;
    scale = s;
    props = std::move(p);
    foreshortening = std::move(f);
    return true;
}

void SkeletonScaleEstimate::write_to_stream(ZWStream& stream) const
{
    put_double(stream, scale);
    props.write_to_stream(stream);
    foreshortening.write_to_stream(stream);
}

void SkeletonScaleEstimate::read_from_stream(ZRStream& stream)
{
    double s = 0.0;
    VArray p, f;
    if (!get_double(stream, &s) || !get_array(stream, &p) || !get_array(stream, &f))
        return;
    scale = s;
    props = std::move(p);
    foreshortening = std::move(f);
}

bool SkeletonScaleEstimate::operator==(const SkeletonScaleEstimate& other) const
{
    return scale == other.scale && props == other.props && foreshortening == other.foreshortening;
}

}  // namespace BodySculpting
