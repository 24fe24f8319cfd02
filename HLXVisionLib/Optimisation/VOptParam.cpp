/*
 * Holds one searchable parameter: a list of numeric or text candidates, an initial value and a
 * position that selects the current one. Each initialise form ends in one that fills the list and
 * then derives the position, and reading from XML does the same. Positions count from 1, so
 * candidate k is stored at index k - 1. The search moves the position with set_state_from_opt, and
 * the inq_current_val overloads convert the selected candidate to the caller's type. The XML form
 * stores the candidates and the initial value but not the current position.
 */
#include "HLXVisionLib/Optimisation/VOptParam.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace HLXVisionLib {

namespace {

// Largest number of values a range may produce.
constexpr double s_max_range_values = 1e6;

bool range_is_usable(double min, double max, double step)
{
    // A NaN step fails step > 0.0, and the finite tests come before the division so that the
    // quotient is meaningful.
    return std::isfinite(min) && std::isfinite(max) && step > 0.0 && std::isfinite(step) && max >= min
           && (max - min) / step <= s_max_range_values;
}

// A number as its "%f" form in the XML holds it: rounded to six decimals
// (what is written reads back the same, and again).
double as_written(double v)
{
    if (!std::isfinite(v))
        return v;
    return VString::format("%f", v).to_double();
}

VString join(const std::vector<VString>& parts)
{
    // Separators go only between parts, so three parts give a;b;c and an empty list gives an empty
    // string.
    VString all;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            all += VString(";");
        all += parts[i];
    }
    return all;
}

}  // namespace

VOptParam::VOptParam() = default;

void VOptParam::initialise(VString n, const VArray& list, double initial)
{
    quantitative = true;
    name = n;
    values.assign(list.inq_data_ptr(), list.inq_data_ptr() + list.inq_no_elements());
    text_values.clear();
    no_values = static_cast<unsigned int>(values.size());
    initial_value = initial;
    initial_text = VString();
    // This has to come last: the search for the nearest candidate reads quantitative, values,
    // no_values and initial_value.
    position = initial_position(false);
}

void VOptParam::initialise(VString n, double min, double max, double step, double initial)
{
    quantitative = true;
    name = n;
    values.clear();
    text_values.clear();
    if (!range_is_usable(min, max, step)) {
        VWarn("VOptParam::initialise -- the range and step do not give a list of candidates\n");
        // The initial value becomes the only candidate, so position 1 still selects something.
        values.push_back(initial);
    } else {
        // Rounding guards against a quotient just under a whole number: 0 to 0.3 by 0.1 divides to
        // slightly less than 3, and truncation would lose the last candidate.
        const int last = VRound((max - min) / step);
        // Each candidate is computed from min rather than from the one before, so rounding errors
        // do not add up along the list.
        for (int k = 0; k <= last; ++k)
            values.push_back(min + static_cast<double>(k) * step);
    }
    no_values = static_cast<unsigned int>(values.size());
    initial_value = initial;
    initial_text = VString();
    position = initial_position(false);
}

void VOptParam::initialise(VString n, const std::vector<VString>& list, VString initial)
{
    quantitative = false;
    name = n;
    values.clear();
    text_values = list;
    no_values = static_cast<unsigned int>(text_values.size());
    initial_value = 0.0;
    initial_text = initial;
    position = initial_position(false);
}

void VOptParam::initialise(VString n, const VString* list, unsigned int count, VString initial)
{
    std::vector<VString> texts;
    // A null list gives no candidates, whatever count says.
    if (list != nullptr)
        texts.assign(list, list + count);
    initialise(n, texts, initial);
}

void VOptParam::initialise(VString n, const VArray& list)
{
    const size_t count = list.inq_no_elements();
    // The draw uses std::rand, so it repeats for a given std::srand seed; the empty case is split
    // off to avoid a remainder by zero.
    const double initial =
        count == 0 ? 0.0 : list.inq_data_ptr()[static_cast<size_t>(std::rand()) % count];
    initialise(n, list, initial);
}

void VOptParam::initialise(VString n, double min, double max, double step)
{
    if (!range_is_usable(min, max, step)) {
        // The unusable range is passed on with min as its initial value, and that form warns and
        // keeps min as the sole candidate. Returning here also keeps bad numbers out of the
        // conversion to unsigned below.
        initialise(n, min, max, step, min);
        return;
    }
    // The draw covers (max - min) / step + 1 positions, truncated.
    const unsigned int span = static_cast<unsigned int>((max - min) / step + 1.0);
    // For 0 to 1 by 0.25 the span is 5, so k runs from 0 to 4 and the initial value can be either
    // end.
    const unsigned int k = static_cast<unsigned int>(std::rand()) % span;
    initialise(n, min, max, step, min + static_cast<double>(k) * step);
}

void VOptParam::initialise(VString n, const std::vector<VString>& list)
{
    // The empty test comes first because size() - 1 would wrap round on an empty list.
    const VString initial =
        list.empty() ? VString() : list[VRandInt(static_cast<unsigned int>(list.size() - 1))];
    initialise(n, list, initial);
}

void VOptParam::initialise(VString n, const VString* list, unsigned int count)
{
    std::vector<VString> texts;
    if (list != nullptr)
        texts.assign(list, list + count);
    const VString initial =
        texts.empty() ? VString() : texts[static_cast<size_t>(std::rand()) % texts.size()];
    initialise(n, texts, initial);
}

bool VOptParam::set_state_from_opt(double x)
{
    // Written as negated comparisons, the tests also refuse NaN. With 4 candidates, 4.9 is
    // accepted and truncates to position 4, while 5.0 is refused and the old position stays.
    if (!(x >= 1.0) || !(x < static_cast<double>(no_values) + 1.0)) {
        VWarn("VOptParam::set_state_from_opt -- the position is outside the possible values\n");
        return false;
    }
    position = static_cast<unsigned int>(x);
    return true;
}

unsigned int VOptParam::inq_opt_initial_state() const
{
    // The starting position is worked out afresh and the current one is left alone; unlike the
    // initialisers, this call warns when the initial text is not in the list.
    return initial_position(true);
}

unsigned int VOptParam::initial_position(bool warn) const
{
    if (quantitative) {
        unsigned int best = 1;
        double best_distance = std::numeric_limits<double>::infinity();
        for (unsigned int i = 0; i < no_values; ++i) {
            const double d = std::fabs(values[i] - initial_value);
            // The strict comparison gives ties to the earlier candidate: for 0, 1, 2 and an
            // initial value of 0.5 the result is 1. An empty list, or distances that are all NaN,
            // also leaves 1.
            if (d < best_distance) {
                best_distance = d;
                best = i + 1;
            }
        }
        return best;
    }
    // The loop does not stop at a match, so the last duplicate wins: looking for a in a, b, a
    // gives 3.
    unsigned int found = 0;
    for (unsigned int i = 0; i < no_values; ++i)
        if (text_values[i] == initial_text)
            found = i + 1;
    if (found != 0)
        return found;
    if (warn)
        VWarn(VString("VOptParam::GetInitialState -- Could not find parameter: ") + initial_text);
    return 1;
}

bool VOptParam::current_number(double* out) const
{
    // An empty list keeps position 1 with no_values 0, so this test is what stops the read; *out
    // is then left untouched.
    if (!quantitative || position < 1 || position > no_values)
        return false;
    *out = values[position - 1];
    return true;
}

bool VOptParam::inq_current_val(double* out) const
{
    return current_number(out);
}

bool VOptParam::inq_current_val(int* out) const
{
    double v = 0.0;
    if (!current_number(&v))
        return false;
    // Limits are applied before the cast because converting an out-of-range double to int is
    // undefined. The negated test also catches NaN, which becomes 0; values in range truncate
    // toward zero, so -2.9 gives -2.
    if (!(v > static_cast<double>(std::numeric_limits<int>::min())))
        *out = std::isnan(v) ? 0 : std::numeric_limits<int>::min();
    else if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        *out = std::numeric_limits<int>::max();
    else
        *out = static_cast<int>(v);
    return true;
}

bool VOptParam::inq_current_val(unsigned int* out) const
{
    double v = 0.0;
    if (!current_number(&v))
        return false;
    // NaN and negative values fail this test and become 0, so the cast below sees only positive
    // values under the limit.
    if (!(v > 0.0))
        *out = 0u;
    else if (v >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
        *out = std::numeric_limits<unsigned int>::max();
    else
        *out = static_cast<unsigned int>(v);
    return true;
}

bool VOptParam::inq_current_val(bool* out) const
{
    double v = 0.0;
    if (!current_number(&v))
        return false;
    *out = v > 0.0;
    return true;
}

bool VOptParam::inq_current_val(VString* out) const
{
    // Unlike the numeric overloads this one accepts text parameters too, and numbers arrive in
    // their six-decimal form, 0.25 as 0.250000.
    if (position < 1 || position > no_values)
        return false;
    *out = inq_current_val_as_string();
    return true;
}

VString VOptParam::inq_current_val_as_string() const
{
    if (position < 1 || position > no_values)
        return VString();
    if (quantitative)
        return VString::format("%f", values[position - 1]);
    return text_values[position - 1];
}

VXmlNode VOptParam::write_opt_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, name);
    node.add_property("quantitative", VString::format("%d", quantitative ? 1 : 0));
    std::vector<VString> texts;
    if (quantitative) {
        node.add_property("initial_value", VString::format("%f", initial_value));
        for (double v : values)
            texts.push_back(VString::format("%f", v));
    } else {
        node.add_property("initial_value", initial_text);
        texts = text_values;
    }
    node.add_property("possible_values", join(texts));
    return node;
}

bool VOptParam::read_opt_from_xml(const VXmlNode& node)
{
    if (node.is_empty()) {
        VWarn("VOptParam::read_opt_from_xml -- there is no parameter element\n");
        return false;
    }
    name = node.inq_name();
    int flag = 0;
    // The kind must be settled before the lists are read, since it decides whether the tokens
    // become numbers or texts. Without the property the parameter keeps the kind it had.
    if (node.inq_prop_val("quantitative", &flag))
        quantitative = flag != 0;
    VString list;
    node.inq_prop_val("possible_values", &list);
    const std::vector<VString> tokens = list.tokenise(VString(";"), false);
    values.clear();
    text_values.clear();
    if (quantitative) {
        double initial = 0.0;
        if (node.inq_prop_val("initial_value", &initial))
            initial_value = as_written(initial);
        initial_text = VString();
        // Candidates get the same rounding as the initial value, so an initial value that was in
        // the list still matches its candidate exactly.
        for (const VString& t : tokens)
            values.push_back(as_written(t.to_double()));
    } else {
        initial_text = VString();
        node.inq_prop_val("initial_value", &initial_text);
        text_values = tokens;
    }
    no_values = static_cast<unsigned int>(tokens.size());
    // The position goes back to the one for the initial value, so a selection made before the read
    // is lost.
    position = initial_position(false);
    return true;
}

}  // namespace HLXVisionLib
