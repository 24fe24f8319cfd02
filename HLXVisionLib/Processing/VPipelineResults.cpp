/*
 * Collects the figures of a run, combines them and hands them to the log or to XML. Values and
 * names are parallel vectors that grow together, while the score is kept apart with a flag, since
 * 0 is also a valid score.
 */
#include "HLXVisionLib/Processing/VPipelineResults.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

namespace HLXVisionLib {

VPipelineResults::VPipelineResults() = default;

VPipelineResults::VPipelineResults(double value) : score(value), has_score(true) {}

void VPipelineResults::set_score(double value)
{
    score = value;
    has_score = true;
}

void VPipelineResults::add_result(double value, VString name)
{
    // Names later serve as XML property names, which cannot contain blanks.
    name.replace(" ", "_");
    values.push_back(value);
    names.push_back(name);
}

// Names are compared as stored, so a result added as "mean error" is found only under
// "mean_error". A stored -1 looks the same as a missing name.
double VPipelineResults::inq_result(const VString& name) const
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return values[i];
    return -1.0;
}

void VPipelineResults::prepend_string(const VString& prefix)
{
    for (VString& name : names)
        name = prefix + name;
    // Appended after the loop so that the prefix is not applied twice: prefix "a_" with score 0.8
    // adds "a_score" = 0.8. The score itself stays set.
    if (has_score) {
        values.push_back(score);
        names.push_back(prefix + VString("score"));
    }
}

VPipelineResults VPipelineResults::operator+(const VPipelineResults& other) const
{
    VPipelineResults out(*this);
    if (other.has_score) {
        // If only other has a score of 0.3, the sum is 0.3; if neither has one, the result has
        // none.
        out.score = (has_score ? score : 0.0) + other.score;
        out.has_score = true;
    }
    out.values.insert(out.values.end(), other.values.begin(), other.values.end());
    out.names.insert(out.names.end(), other.names.begin(), other.names.end());
    return out;
}

void VPipelineResults::print() const
{
    if (has_score)
        VPrint("\tScore = %f\n", score);
    for (size_t i = 0; i < values.size(); ++i)
        VPrint("\t%s = %f\n", names[i].to_std_string().c_str(), values[i]);
}

VXmlNode VPipelineResults::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "Results");
    if (has_score)
        node.add_property("score", score);
    for (size_t i = 0; i < values.size(); ++i)
        node.add_property(names[i], values[i]);
    return node;
}

}  // namespace HLXVisionLib
