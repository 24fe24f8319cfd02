/*
 * Clips, looks up and stores one person's skin and texture settings, as a fixed binary record and
 * as an XML node. Clipping to [0, 1] goes through one helper, so the opacity setter and both
 * readers agree on what a NaN or out-of-range value becomes. The writers store the fields as they
 * stand. The binary reader gathers the whole record before it mends and assigns anything, and an
 * odd value is replaced there, not treated as a failure.
 */
#include "BodySculpting/Estimation/PhotometricParameters.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cmath>

namespace BodySculpting {

namespace {

// [0, 1], NaN as 0.
double unit(double v)
{
    // The negated test is also true for NaN. Written as v <= 0.0 it would let NaN through to the
    // next line, which would turn it into 1.
    if (!(v > 0.0))
        return 0.0;
    return v < 1.0 ? v : 1.0;
}

}  // namespace

void PhotometricParameters::set_replace_belly_opacity(double opacity)
{
    // A NaN opacity keeps no meaning: it stores 0 like any value below the range.
    replace_belly_opacity = unit(opacity);
}

double PhotometricParameters::inq_angle(int part) const
{
    if (part == 4)
        return left_leg_angle;
    if (part == 3)
        return right_leg_angle;
    return 0.0;
}

bool PhotometricParameters::inq_flag(int part) const
{
    switch (part) {
    case 2:
        return replace_belly_flag;
    case 3:
        return replace_right_leg_flag;
    case 4:
        return replace_left_leg_flag;
    default:
        return false;
    }
}

}  // namespace BodySculpting

namespace BodySculpting {

// The order and widths here must match read_from_stream, since the record has no tags or version.
// Doubles are narrowed to float, so an angle of 0.1 reads back only to float precision.
void PhotometricParameters::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<float>(left_leg_angle));
    stream.put(static_cast<float>(right_leg_angle));
    stream.put(static_cast<unsigned char>(replace_belly_flag ? 1 : 0));
    stream.put(static_cast<unsigned char>(replace_left_leg_flag ? 1 : 0));
    stream.put(static_cast<unsigned char>(replace_right_leg_flag ? 1 : 0));
    stream.put(static_cast<float>(replace_belly_opacity));
    stream.put(static_cast<float>(skin_smooth_weight));
    stream.put(spare_flag ? 1.0f : 0.0f);
    stream.put(static_cast<float>(belly_button_choice));
}

bool PhotometricParameters::read_from_stream(ZRStream& stream)
{
    float left = 0, right = 0, opacity = 0, weight = 0, spare = 0, choice = 0;
    unsigned char belly = 0, left_leg = 0, right_leg = 0;
    // The values go into locals first, and the chain stops at the first failed read, so a short
    // record returns before a single field is changed.
    if (!stream.get(&left) || !stream.get(&right) || !stream.get(&belly) || !stream.get(&left_leg) ||
        !stream.get(&right_leg) || !stream.get(&opacity) || !stream.get(&weight) || !stream.get(&spare) ||
        !stream.get(&choice)) {
        VWarn("PhotometricParameters::read_from_stream -- the record is cut short\n");
        return false;
    }
    bool mended = false;
    auto finite_or = [&mended](float v, double fallback) {
        if (std::isfinite(v))
            return static_cast<double>(v);
        mended = true;
        return fallback;
    };
    left_leg_angle = finite_or(left, 0.0);
    right_leg_angle = finite_or(right, 0.0);
    replace_belly_flag = belly != 0;
    replace_left_leg_flag = left_leg != 0;
    replace_right_leg_flag = right_leg != 0;
    // The finite values before clipping are kept so that the comparison below can tell whether
    // clipping changed them: an opacity of 1.2 is stored as 1 and counts as mended.
    const double o = finite_or(opacity, 0.0), w = finite_or(weight, 0.0);
    replace_belly_opacity = unit(o);
    skin_smooth_weight = unit(w);
    mended = mended || replace_belly_opacity != o || skin_smooth_weight != w;
    spare_flag = std::isnan(spare) ? true : spare != 0.0f;
    mended = mended || std::isnan(spare);
    // Truncation toward zero within 0 .. 5; anything else is no change.
    if (choice > -1.0f && choice < 6.0f) {
        // The range test has already kept out NaN and large values, whose conversion to int would
        // be undefined. 5.9 gives 5 and -0.4 gives 0.
        belly_button_choice = static_cast<int>(choice);
    } else {
        belly_button_choice = 0;
        mended = true;
    }
    if (mended)
        VWarn("PhotometricParameters::read_from_stream -- values outside their ranges read as their defaults\n");
    return true;
}

// The opacity, the spare flag and the belly-button choice have no property here; only the stream
// record carries them.
HLXVisionLib::VXmlNode PhotometricParameters::write_to_xml(HLXVisionLib::VXmlDoc& doc) const
{
    HLXVisionLib::VXmlNode node(doc, "photometric_parameters");
    node.add_property("left_leg_angle", left_leg_angle);
    node.add_property("right_leg_angle", right_leg_angle);
    node.add_property("replace_belly_flag", replace_belly_flag);
    node.add_property("replace_left_leg_flag", replace_left_leg_flag);
    node.add_property("replace_right_leg_flag", replace_right_leg_flag);
    node.add_property("skin_smooth_weight", skin_smooth_weight);
    return node;
}

bool PhotometricParameters::read_from_xml(const HLXVisionLib::VXmlNode& node)
{
    // v is shared by the lookups and used only after one has succeeded. An absent property leaves
    // its field as it was, and values are mended without a warning.
    double v = 0.0;
    if (node.inq_prop_val("left_leg_angle", &v))
        left_leg_angle = std::isfinite(v) ? v : 0.0;
    if (node.inq_prop_val("right_leg_angle", &v))
        right_leg_angle = std::isfinite(v) ? v : 0.0;
    node.inq_prop_val("replace_belly_flag", &replace_belly_flag);
    node.inq_prop_val("replace_left_leg_flag", &replace_left_leg_flag);
    node.inq_prop_val("replace_right_leg_flag", &replace_right_leg_flag);
    if (node.inq_prop_val("skin_smooth_weight", &v))
        skin_smooth_weight = unit(v);
    return true;
}

}  // namespace BodySculpting
