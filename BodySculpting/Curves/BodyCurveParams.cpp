/*
 * Converts the description of one body curve to and from three stored forms, and compares and
 * prints it. The writers and readers of each form go through the fields in a matching order, and
 * the curve type travels as a word by way of type_word and type_from_word. Each reader passes the
 * segment count through segment_count_acceptable before storing it. The XML reader changes fields
 * as it goes, while the other two gather the whole record first and store it only when it has
 * passed.
 */
#include "BodySculpting/Curves/BodyCurveParams.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <QString>

#include <cstdio>
#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Indexed by the value of BodyCurveType, so the order must follow the enumeration. The words also
// go into stored records: with a changed spelling, older records would no longer match.
const char* const type_words[] = {"both_ends_perp", "start_only_perp", "end_only_perp", "neither_perp"};

// Both ends of the range pass: 1 and 4096 are accepted, 0 and 4097 are refused. The text in where
// names the reader in the warning.
bool segment_count_acceptable(int n, const char* where)
{
    if (n >= 1 && n <= BodyCurveParams::max_no_splines)
        return true;
    VWarn("%s -- the number of splines %d is out of range\n", where, n);
    return false;
}

}  // namespace

const char* BodyCurveParams::type_word(BodyCurveType t)
{
    const int i = static_cast<int>(t);
    return (i >= 0 && i < 4) ? type_words[i] : type_words[0];
}

// Writes through t only on a match. The readers rely on this: they pass their current type, ignore
// the result, and so keep the type when the word is unknown.
bool BodyCurveParams::type_from_word(const VString& word, BodyCurveType* t)
{
    for (int i = 0; i < 4; ++i)
        if (word == type_words[i]) {
            *t = static_cast<BodyCurveType>(i);
            return true;
        }
    return false;
}

// Compares the doubles exactly and includes max_dist. A mean_dist of 0.3 written to the core
// stream comes back as the nearest float, about 0.30000001, so the record read compares unequal to
// the one written.
bool BodyCurveParams::operator==(const BodyCurveParams& o) const
{
    return bone_name == o.bone_name && no_splines == o.no_splines && left_of_bone == o.left_of_bone &&
           start_parameter == o.start_parameter && end_parameter == o.end_parameter && type == o.type &&
           mean_dist == o.mean_dist && max_dist == o.max_dist;
}

// --- XML ------------------------------------------------------------------------

VXmlNode BodyCurveParams::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "BodyCurveParams");
    node.add_property("bone_name", bone_name);
    node.add_property("mean_dist", mean_dist);
    node.add_property("left_of_bone", left_of_bone);
    node.add_property("no_splines", no_splines);
    node.add_property("start_parameter", start_parameter);
    node.add_property("end_parameter", end_parameter);
    node.add_property("type", VString(type_word(type)));
    return node;
}

bool BodyCurveParams::read_from_xml(const VXmlNode& node)
{
    VString name;
    if (node.inq_prop_val("bone_name", &name)) {
        bone_name = name;
    } else if (node.inq_child_exists("bone_names")) {
        // An empty list leaves bone_name as it was.
        std::vector<VString> names;
        if (node.inq_prop_val("bone_names", &names) && !names.empty())
            bone_name = names.front();
    }
    node.inq_prop_val("mean_dist", &mean_dist);
    node.inq_prop_val("left_of_bone", &left_of_bone);
    // Starts from the present count, so when neither property is there the old value goes through
    // the check and is stored again.
    int n = no_splines;
    if (node.inq_field_exists("no_splines_per_bone"))
        node.inq_prop_val("no_splines_per_bone", &n);
    else
        node.inq_prop_val("no_splines", &n);
    if (segment_count_acceptable(n, "BodyCurveParams::read_from_xml"))
        no_splines = n;
    node.inq_prop_val("start_parameter", &start_parameter);
    node.inq_prop_val("end_parameter", &end_parameter);
    VString word;
    if (node.inq_prop_val("type", &word))
        type_from_word(word, &type);
    return true;
}

// --- Vision file ----------------------------------------------------------------

bool BodyCurveParams::write_binary(VFile& file) const
{
    // The name is wrapped in a list because read_binary expects a list and takes its first string.
    bool ok = file.write(std::vector<VString>{bone_name});
    // The write stands to the left of &&, so it runs even after an earlier failure, and ok still
    // remembers that failure.
    ok = file.write(mean_dist) && ok;
    ok = file.write(left_of_bone) && ok;
    ok = file.write(no_splines) && ok;
    ok = file.write(start_parameter) && ok;
    ok = file.write(end_parameter) && ok;
    return file.write(VString(type_word(type))) && ok;
}

bool BodyCurveParams::read_binary(VFile& file)
{
    // Working on a copy keeps this record whole on each failing return. It also carries over
    // max_dist, which the file does not hold, and the old type if the word is unknown.
    BodyCurveParams r = *this;
    std::vector<VString> names;
    VString word;
    if (!file.read(&names) || !file.read(&r.mean_dist) || !file.read(&r.left_of_bone) ||
        !file.read(&r.no_splines) || !file.read(&r.start_parameter) || !file.read(&r.end_parameter) ||
        !file.read(&word)) {
        VWarn("BodyCurveParams::read_binary -- the record is incomplete\n");
        return false;
    }
    if (names.empty()) {
        VWarn("BodyCurveParams::read_binary -- the record names no bone\n");
        return false;
    }
    if (!segment_count_acceptable(r.no_splines, "BodyCurveParams::read_binary"))
        return false;
    r.bone_name = names.front();
    type_from_word(word, &r.type);
    *this = r;
    return true;
}

// --- Core stream ----------------------------------------------------------------

void BodyCurveParams::write_to_stream(ZWStream& stream) const
{
    stream.put_utf8(bone_name.to_q_string());
    // The cast picks the single precision form. The reader must fetch into float variables to take
    // the same number of bytes.
    stream.put(static_cast<float>(mean_dist));
    stream.put(left_of_bone);
    stream.put(no_splines);
    stream.put(static_cast<float>(start_parameter));
    stream.put(static_cast<float>(end_parameter));
    stream.put_utf8(QString(type_word(type)));
}

bool BodyCurveParams::read_from_stream(ZRStream& stream)
{
    QString name, word;
    float mean = 0, start = 0, end = 0;
    bool left = false;
    int n = 0;
    if (!stream.get_utf8(&name) || !stream.get(&mean) || !stream.get(&left) || !stream.get(&n) ||
        !stream.get(&start) || !stream.get(&end) || !stream.get_utf8(&word))
        return false;
    if (!segment_count_acceptable(n, "BodyCurveParams::read_from_stream")) {
        // Lets a caller that looks only at the stream's state notice the refusal;
        // BodyCurveSet::read_from_stream tests is_good() after each curve.
        stream.set_state(rstreamerr_bad_int);
        return false;
    }
    // From here on nothing can fail, so the fields change all together or not at all.
    bone_name = VString(name);
    mean_dist = mean;
    left_of_bone = left;
    no_splines = n;
    start_parameter = start;
    end_parameter = end;
    type_from_word(VString(word), &type);
    return true;
}

void BodyCurveParams::print_for_debug() const
{
    std::printf("Body Curve Params: %s\n", bone_name.to_q_string().toUtf8().constData());
    std::printf("No splines : %d\n", no_splines);
    std::printf("Left of bone: %d\n", left_of_bone ? 1 : 0);
    std::printf("Start parameter: %f\n", start_parameter);
    std::printf("End parameter: %f\n", end_parameter);
    std::printf("Body Curve Type: %d\n", static_cast<int>(type));
    std::printf("Mean distance: %f\n", mean_dist);
    std::printf("Max distance: %f\n", max_dist);
    // Pushes the text out at once, so that it is not left in the buffer if the program stops soon
    // after.
    std::fflush(stdout);
}

}  // namespace BodySculpting
