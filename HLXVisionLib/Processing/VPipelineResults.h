// VPipelineResults: what one run of a pipeline reports: an optional score
// (larger is better, the figure a parameter search maximises) and a list of
// named values.
//
// XML form: an element "Results" with the property "score" (only when a
// score is set) and one property per named value, in order.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <vector>

namespace HLXVisionLib {

class VXmlDoc;

class VPipelineResults
{
public:
    // No score, no values.
    VPipelineResults();
    // The score set.
    explicit VPipelineResults(double score);

    void set_score(double value);
    bool inq_has_score() const { return has_score; }
    double inq_score() const { return score; }
    // Appends a value; blanks in the name become "_".
    void add_result(double value, VString name);
    // The value of the first result of that name; -1 when there is none.
    double inq_result(const VString& name) const;
    unsigned int inq_no_results() const { return static_cast<unsigned int>(values.size()); }
    const std::vector<double>& inq_values() const { return values; }
    const std::vector<VString>& inq_names() const { return names; }
    // Prefixes every name; with a score set, also appends the score as the
    // value prefix + "score".
    void prepend_string(const VString& prefix);
    // A copy of this; when other has a score the sum of both scores (this
    // one's counting as 0 when unset) becomes the score; other's values
    // follow this one's.
    VPipelineResults operator+(const VPipelineResults& other) const;
    // "\tScore = %f\n" when a score is set, then "\t<name> = %f\n" per value.
    void print() const;
    VXmlNode write_to_xml(VXmlDoc& doc) const;

private:
    double score = 0.0;
    std::vector<double> values;
    std::vector<VString> names;
    bool has_score = false;
};

}  // namespace HLXVisionLib
