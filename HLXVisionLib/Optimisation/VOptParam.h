// VOptParam: one searchable parameter of a model component: a name and the
// candidate values the discrete parameter search may propose (a numeric
// range walked in steps, or a list), with the value it currently proposes.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <vector>

namespace HLXVisionLib {

class VArray;

class VOptParam
{
public:
    VOptParam();

    // Candidates min, min + step, ... up to max, starting at initial.
    void initialise(VString name, double min, double max, double step, double initial);
    // As above, starting at a candidate drawn at random.
    void initialise(VString name, double min, double max, double step);
    // The listed values, starting at the first.
    void initialise(VString name, const VArray& values);

    const VString& inq_name() const { return name; }
    const std::vector<double>& inq_candidates() const { return candidates; }
    // The value the search currently proposes (rounded for unsigned, non-zero
    // for bool). False, with *out unchanged, before any initialise.
    bool inq_current_val(double* out) const;
    bool inq_current_val(unsigned int* out) const;
    bool inq_current_val(bool* out) const;
    void set_current_val(double value);

private:
    VString name;
    std::vector<double> candidates;
    double current = 0.0;
    bool initialised = false;
};

}  // namespace HLXVisionLib
