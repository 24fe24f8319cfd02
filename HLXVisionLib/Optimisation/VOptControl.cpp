/*
 * Runs a parameter search over a set of registered objects. inq_first_state joins the parameters
 * of all objects into one list of variables and creates the chosen method, which then proposes
 * state vectors. Each vector is cut up again and applied to the objects; the caller measures the
 * fitness and hands it to inq_next_state for the next proposal. Objects are held weakly, so the
 * caller must keep them alive. Refused states use up iterations as well as accepted ones.
 */
#include "HLXVisionLib/Optimisation/VOptControl.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Optimisation/VOptMethodBrute.h"
#include "HLXVisionLib/Optimisation/VOptMethodClimb.h"
#include "HLXVisionLib/Optimisation/VOptMethodConst.h"
#include "HLXVisionLib/Optimisation/VOptMethodRandom.h"
#include "HLXVisionLib/Optimisation/VOptMethodSimAnn.h"
#include "HLXVisionLib/Optimisation/VOptObject.h"

#include <ctime>
#include <iostream>

namespace HLXVisionLib {

VOptControl::VOptControl() = default;

VOptControl::~VOptControl() = default;

// Prepares the object as well as listing it. An object without parameters is not listed but still
// gives true, as there is nothing to optimise in it.
bool VOptControl::add_opt_object(std::weak_ptr<VOptObject> object)
{
    if (objects.size() >= max_objects) {
        VWarn("VOptControl::add_opt_object -- Too many optimisation objects already added");
        return false;
    }
    const std::shared_ptr<VOptObject> locked = object.lock();
    if (!locked) {
        VWarn("VOptControl::add_opt_object - could not acquire shared_ptr");
        return false;
    }
    locked->opt_object_name = locked->inq_opt_object_name();
    const unsigned int count = locked->inq_opt_no_params();
    if (count > 0) {
        locked->no_opt_params = count;
        // The slots must exist before register_opt_parameters runs, and any earlier parameters are
        // replaced by default ones.
        locked->opt_params.assign(count, VOptParam());
        locked->register_opt_parameters();
        objects.push_back(object);
    }
    return true;
}

// Lists the object without registering its parameters, so its opt_params must be filled before
// inq_first_state reads them.
bool VOptControl::store_opt_object(std::weak_ptr<VOptObject> object)
{
    if (objects.size() >= max_objects) {
        VWarn("VOptControl::store_opt_object -- maximum number of objects reached\n");
        return false;
    }
    objects.push_back(object);
    return true;
}

void VOptControl::set_method(method_t kind, bool start_from_initial_values)
{
    method_kind = kind;
    start_from_initial = start_from_initial_values;
}

// Starts a search afresh: variables, method and iteration count are all replaced. Objects and the
// method kind must be set beforehand.
bool VOptControl::inq_first_state()
{
    if (objects.empty()) {
        VWarn("VOptObject::get_first - There are no objects to optimise");
        return false;
    }
    variables.clear();
    object_params.clear();
    std::vector<double> initial;
    for (const std::weak_ptr<VOptObject>& weak : objects) {
        const std::shared_ptr<VOptObject> o = weak.lock();
        const unsigned int count = o ? static_cast<unsigned int>(o->opt_params.size()) : 0u;
        // An expired object is recorded with a count of 0, which keeps object_params in step with
        // objects. Objects with 2 and 3 parameters give five variables, the second object's
        // starting at offset 2.
        object_params.push_back(count);
        for (unsigned int j = 0; j < count; ++j) {
            const VOptParam& p = o->opt_params[j];
            VOptMethodBase::Variable v;
            v.set(p.inq_name(), p.inq_opt_min(), p.inq_opt_max(), p.inq_opt_quant(), p.inq_quant_flag());
            variables.push_back(v);
            initial.push_back(p.inq_opt_initial_state());
        }
    }
    no_params = static_cast<unsigned int>(variables.size());
    const int n = static_cast<int>(no_params);
    // The name changes once a second, so two searches begun within the same second share a log
    // path if their folder is the same.
    VString log_path = VString::format("OLog_%lld.txt", static_cast<long long>(std::time(nullptr)));
    if (!log_folder.inq_is_empty())
        log_path = log_folder + VString("/") + log_path;
    method.reset();
    VOptMethodBase::Variable* vars = variables.empty() ? nullptr : variables.data();
    switch (method_kind) {
    case BRUTE: method = std::make_unique<VOptMethodBrute>(vars, n, log_path); break;
    case SIM_ANN: method = std::make_unique<VOptMethodSimAnn>(vars, n, log_path); break;
    case RANDOM: method = std::make_unique<VOptMethodRandom>(vars, n, log_path); break;
    case CONST: method = std::make_unique<VOptMethodConst>(vars, n, log_path); break;
    case CLIMB:
    // A kind outside the listed ones falls back to climbing, as it does in method_text.
    default: method = std::make_unique<VOptMethodClimb>(vars, n, log_path); break;
    }
    iteration = 1;
    // The initial values are passed only when asked for and when there is at least one; otherwise
    // the method gets null.
    const double* state = method->inq_first_state(start_from_initial && n > 0 ? initial.data() : nullptr);
    return apply_until_accepted(state);
}

// Applies states until the objects accept one. It returns false when the method has no further
// state or the iteration limit is reached.
bool VOptControl::apply_until_accepted(const double* state)
{
    while (state) {
        if (set_params_and_update(state))
            return true;
        // A refused state costs an iteration: with every state refused the
        // search still ends at the limit.
        ++iteration;
        // With a limit of 10 and a count starting at 1, the ninth refusal in a row brings the
        // count to 10 and ends the search.
        if (iteration >= max_iterations)
            return false;
        state = method->inq_next_state(refused_fitness);
    }
    return false;
}

// The fitness must belong to the state applied last, since the method bases its next proposal on
// it. Before inq_first_state there is no method and the result is false.
bool VOptControl::inq_next_state(double fitness)
{
    if (!method)
        return false;
    const double* state = method->inq_next_state(fitness);
    const bool accepted = apply_until_accepted(state);
    // The step itself counts one, on top of one for each refused state.
    ++iteration;
    return accepted;
}

// Tests the iteration limit alone. A method that runs out of states shows up as a false result
// from inq_next_state instead.
bool VOptControl::finished()
{
    if (iteration >= max_iterations) {
        std::cout << "Reached max iterations" << std::endl;
        return true;
    }
    return false;
}

// The object number is the position in the list, so an expired object leaves a gap in the
// numbering.
void VOptControl::display_current_params()
{
    for (size_t i = 0; i < objects.size(); ++i) {
        const std::shared_ptr<VOptObject> o = objects[i].lock();
        if (!o)
            continue;
        for (size_t j = 0; j < o->opt_params.size(); ++j) {
            const VOptParam& p = o->opt_params[j];
            VPrint("Object %d, Param %d, name = %s, val = %s\n", static_cast<int>(i), static_cast<int>(j),
                   p.inq_name().to_char(), p.inq_current_val_as_string().to_char());
        }
    }
}

// Every live object whose parameter count still matches is updated even after an earlier refusal,
// so all of them reflect the same state. A null state changes nothing and counts as accepted.
bool VOptControl::set_params_and_update(const double* state)
{
    if (!state)
        return true;
    bool all = true;
    size_t offset = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        const unsigned int count = i < object_params.size() ? object_params[i] : 0u;
        const std::shared_ptr<VOptObject> o = objects[i].lock();
        if (o && o->opt_params.size() == count) {
            // The setter stands before && so that it runs for each parameter even when all is
            // already false.
            for (unsigned int j = 0; j < count; ++j)
                all = o->opt_params[j].set_state_from_opt(state[offset + j]) && all;
            // The object recomputes from the new values first and is checked for validity
            // afterwards. Both calls are made before their results are combined, so neither is
            // skipped.
            const bool updated = o->update_from_opt_parameters();
            const bool valid = o->inq_opt_parameter_set_valid();
            all = all && updated && valid;
        } else if (o) {
            // The object's parameters changed since the variables were
            // built: the state does not describe it.
            all = false;
        }
        // The offset moves on for expired and changed objects too; otherwise later objects would
        // read their neighbours' values.
        offset += count;
    }
    return all;
}

namespace {

// The start flag shows only in the names for annealing and climbing. For the other methods it is
// not written, and loading sets it to false.
const char* method_text(VOptControl::method_t kind, bool from_initial)
{
    switch (kind) {
    case VOptControl::BRUTE: return "brute";
    case VOptControl::SIM_ANN: return from_initial ? "sa_init" : "sa";
    case VOptControl::RANDOM: return "random";
    case VOptControl::CLIMB: return from_initial ? "climb_init" : "climb";
    case VOptControl::CONST: return "const";
    }
    return "climb";
}

}  // namespace

VXmlNode VOptControl::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "optimiser");
    node.add_property("method", VString(method_text(method_kind, start_from_initial)));
    node.add_property("max_iterations", static_cast<int>(max_iterations));
    return node;
}

// The start flag is cleared first, so it is false after any failure. The iteration limit is taken
// before the method name is checked, so it can change even when the result is false.
bool VOptControl::read_from_xml(const VXmlNode& node)
{
    start_from_initial = false;
    if (node.is_empty() || !(node.inq_name() == "optimiser")) {
        VWarn("VOptControl::read_from_xml -- could not read the method type\n");
        return false;
    }
    int limit = 0;
    if (node.inq_prop_val("max_iterations", &limit)) {
        // A limit of 0 is accepted and makes finished true at once; a missing property keeps the
        // present limit.
        if (limit >= 0)
            max_iterations = static_cast<unsigned int>(limit);
        else
            VWarn("VOptControl::read_from_xml -- the iteration limit %d is negative; it stays %u\n", limit,
                  max_iterations);
    }
    VString text;
    node.inq_prop_val("method", &text);
    // These names must match the ones method_text writes, or saved settings could not be loaded
    // again.
    const struct {
        const char* text;
        method_t kind;
        bool from_initial;
    } methods[] = {{"brute", BRUTE, false},  {"sa", SIM_ANN, false},   {"sa_init", SIM_ANN, true},
                   {"random", RANDOM, false}, {"climb", CLIMB, false}, {"climb_init", CLIMB, true},
                   {"const", CONST, false}};
    for (const auto& m : methods)
        if (text == m.text) {
            method_kind = m.kind;
            start_from_initial = m.from_initial;
            return true;
        }
    VWarn("VOptControl::read_from_xml -- could not read the method type\n");
    return false;
}

bool VOptControl::save(VString path) const
{
    VPrint("Saving optimisation details\n");
    VXmlDoc doc;
    doc.set_root(write_to_xml(doc));
    return doc.save(path);
}

// Settings are touched only after the document has loaded, so an unreadable file leaves them as
// they were.
bool VOptControl::load(VString path)
{
    VXmlDoc doc;
    if (!doc.load(path) || !doc.is_ok()) {
        VWarn("VOptControl::LoadVOptControl - Could not load Xml document");
        return false;
    }
    return read_from_xml(doc.inq_root());
}

}  // namespace HLXVisionLib
