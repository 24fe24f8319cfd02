// VOptParam: one searchable parameter of a model component: a name and a
// finite list of possible values, numeric ("quantitative") or textual, that
// the discrete parameter search walks as integer positions 1 ... count. It
// keeps the value it was initialised with and the position the search
// currently proposes; initialising puts the current position on the initial
// value.
//
// XML form: an element named by the parameter with the properties
// "quantitative" (0 or 1), "initial_value" ("%f" of the number, or the text)
// and "possible_values" (the values, numbers written with "%f", joined by
// ";").
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <vector>

namespace HLXVisionLib {

class VArray;
class VXmlDoc;

class VOptParam
{
public:
    VOptParam();

    // Numeric values: the array's elements in order, starting at initial.
    void initialise(VString name, const VArray& values, double initial);
    // Numeric values min + k * step for k = 0 ... VRound((max - min) / step),
    // starting at initial. A step that is not positive, a maximum below the
    // minimum or more than a million values warn and leave initial as the
    // only value.
    void initialise(VString name, double min, double max, double step, double initial);
    // Textual values in order, starting at initial.
    void initialise(VString name, const std::vector<VString>& values, VString initial);
    void initialise(VString name, const VString* values, unsigned int count, VString initial);
    // The same, starting at a value drawn at random: with the C library's
    // rand() for an array, a range and a text array of count, with VRandInt
    // for a text vector.
    void initialise(VString name, const VArray& values);
    void initialise(VString name, double min, double max, double step);
    void initialise(VString name, const std::vector<VString>& values);
    void initialise(VString name, const VString* values, unsigned int count);

    const VString& inq_name() const { return name; }
    bool inq_quant_flag() const { return quantitative; }
    unsigned int inq_no_values() const { return no_values; }
    const std::vector<double>& inq_values() const { return values; }
    const std::vector<VString>& inq_text_values() const { return text_values; }
    double inq_initial_value() const { return initial_value; }
    const VString& inq_initial_text() const { return initial_text; }

    // The search's view: positions 1 ... count in steps of 1.
    double inq_opt_min() const { return 1.0; }
    double inq_opt_max() const { return static_cast<double>(no_values); }
    double inq_opt_quant() const { return 1.0; }
    // The current position becomes x truncated to an integer. A position
    // outside 1 ... count warns and is not taken (false).
    bool set_state_from_opt(double x);
    unsigned int inq_state() const { return position; }
    // The position of the initial value: for numbers the nearest value (the
    // first of equally near ones, 1 without values); for texts the last
    // value equal to the initial text, else a warning and 1.
    unsigned int inq_opt_initial_state() const;

    // The value at the current position: as a double, truncated to int or
    // unsigned (clamped to the type's range), true when above 0, or the text
    // (a number as "%f"). False, with *out unchanged, when the position holds
    // no value or a numeric form is asked of a textual parameter.
    bool inq_current_val(double* out) const;
    bool inq_current_val(int* out) const;
    bool inq_current_val(unsigned int* out) const;
    bool inq_current_val(bool* out) const;
    bool inq_current_val(VString* out) const;
    // The number written with "%f", or the text; empty when the position
    // holds no value.
    VString inq_current_val_as_string() const;

    VXmlNode write_opt_to_xml(VXmlDoc& doc) const;
    // Reads the name from the element, the flag and the initial value (a
    // missing flag or number keeps what was there, a missing text reads
    // empty), and the values from "possible_values"; the current position
    // goes to the initial value. Numbers read are rounded to the six
    // decimals their written form keeps, so that a parameter read writes and
    // reads back the same. An empty node warns and changes nothing.
    bool read_opt_from_xml(const VXmlNode& node);

private:
    // The position of the initial value, warning only when asked to.
    unsigned int initial_position(bool warn) const;
    // The numeric value at the current position, when there is one.
    bool current_number(double* out) const;

    bool quantitative = true;
    VString name;
    std::vector<double> values;
    std::vector<VString> text_values;
    unsigned int no_values = 0;
    double initial_value = 0.0;
    VString initial_text;
    unsigned int position = 0;
};

}  // namespace HLXVisionLib
