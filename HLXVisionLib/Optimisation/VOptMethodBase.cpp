/*
 * Runs the bookkeeping shared by the search methods: it holds the current and the best state, logs
 * scores, and leaves the choice of states to the derived class through initialise and
 * update_variables. A search begins with inq_first_state; each inq_next_state then takes the
 * fitness of the state handed out last, logs it, compares it with the best and lets the method
 * overwrite the current state. The returned pointers refer to the method's own buffer, so a caller
 * that wants to keep a state has to copy it before the next call.
 */
#include "HLXVisionLib/Optimisation/VOptMethodBase.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace HLXVisionLib {

void VOptMethodBase::Variable::set(VString name_, double min_, double max_, double step_, bool quantitative_)
{
    name = name_;
    min = min_;
    max = max_;
    step = step_;
    quantitative = quantitative_;
}

VOptMethodBase::VOptMethodBase(Variable* variables_, int n_, VString log_path)
{
    if (n_ < 0 || (n_ > 0 && !variables_)) {
        VWarn("VOptMethodBase::VOptMethodBase -- no variables to search\n");
        n_ = 0;
    }
    // n and variables have to be in place before set_log at the end, because the header it writes
    // is built from the variable names.
    n = n_;
    variables = n > 0 ? variables_ : nullptr;
    state_size = n * static_cast<int>(sizeof(double));
    current.assign(static_cast<size_t>(n), 0.0);
    best.assign(static_cast<size_t>(n), 0.0);
    set_log(log_path);
}

VOptMethodBase::~VOptMethodBase()
{
    if (log_open)
        log.close();
}

const double* VOptMethodBase::inq_first_state(const double* initial)
{
    if (initial && n > 0) {
        std::copy(initial, initial + n, current.begin());
        initialise(false);
    } else {
        initialise(true);
    }
    started = true;
    finished = false;
    return current.data();
}

const double* VOptMethodBase::inq_next_state(double fitness)
{
    // Without a first state there is nothing the fitness could belong to.
    if (!started)
        return nullptr;
    if (log_open) {
        VString line;
        for (int i = 0; i < n; ++i)
            line += VString::format("%6.6f   ", current[static_cast<size_t>(i)]);
        line += VString::format("%6.6f\n", fitness);
        // Line by line on disk: a search may be stopped at any state.
        log.write(line);
        log.flush();
    }
    // The comparison is strict, so of equal scores the earliest state stays the best, and a
    // fitness that is not a number is passed over. It has to come before update_variables, which
    // changes current in place.
    if (fitness > best_fit) {
        best_fit = fitness;
        best = current;
    }
    update_variables(fitness);
    return finished ? nullptr : current.data();
}

VString VOptMethodBase::header() const
{
    VString h;
    for (int i = 0; i < n; ++i)
        h += variables[i].name + VString("\t");
    return h + VString("Fitness\n");
}

bool VOptMethodBase::set_log(VString path)
{
    // A log already open is closed first, so an empty path switches logging off.
    if (log_open) {
        log.close();
        log_open = false;
    }
    if (path.inq_is_empty())
        return true;
    try {
        log.open(path, VFile::WRITE_TEXT);
    } catch (const VException&) {
        VWarn("VOptMethodBase::set_log -- could not open the log file %s\n", path.to_char());
        return false;
    }
    log_open = log.inq_is_open();
    if (log_open) {
        log.write(header());
        log.flush();
    }
    return log_open;
}

bool VOptMethodBase::log_best(VString path)
{
    VFile file;
    const bool exists = VFile::VFileExists(path);
    try {
        file.open(path, exists ? VFile::APPEND : VFile::WRITE_TEXT);
    } catch (const VException&) {
        VWarn("VOptMethodBase::log_best -- could not open %s\n", path.to_char());
        return false;
    }
    VString text = exists ? VString() : header();
    for (int i = 0; i < n; ++i)
        text += VString::format("%.6f   ", best[static_cast<size_t>(i)]);
    text += VString::format("%.6f\n", best_fit);
    bool ok = false;
    if (exists) {
        // Appended as plain text: the binary string form would put a byte
        // count in front of the line.
        const std::string bytes = text.to_std_string();
        ok = file.write(bytes.data(), 1u, static_cast<unsigned int>(bytes.size()));
    } else {
        ok = file.write(text);
    }
    file.close();
    return ok;
}

// For 1 ... 5 in steps of 1 the span is 4, k is drawn from 0 ... 4 and the result is one of five
// values. When the step does not divide the range, k stops at the whole part: 0 ... 5 in steps of
// 2 gives 0, 2 or 4.
double VOptMethodBase::random_draw(int i) const
{
    const Variable& v = variables[i];
    const double span = v.step > 0.0 ? (v.max - v.min) / v.step : 0.0;
    // A span that is negative, not a number or beyond an int holds the
    // minimum only, or the largest position an int can count.
    unsigned int k = 0;
    if (span >= 1.0)
        k = VRandInt(static_cast<unsigned int>(std::min(span, 2147483646.0)));
    return v.min + k * v.step;
}

void VOptMethodBase::draw_all()
{
    for (int i = 0; i < n; ++i)
        current[static_cast<size_t>(i)] = random_draw(i);
}

}  // namespace HLXVisionLib
