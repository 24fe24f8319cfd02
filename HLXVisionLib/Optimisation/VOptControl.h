// VOptControl: the discrete parameter search over the searchable parameters
// (VOptParam) of up to 20 tunable objects (VOptObject). It turns all their
// parameters into one vector of positions 1 ... count and lets one of five
// methods propose states; the caller scores each accepted state (larger is
// better) and asks for the next. A state an object refuses is never scored:
// the method is told it scored the lowest float and proposes another, and
// every refusal counts against the iteration limit, so a search whose every
// state is refused still ends. Each search logs its proposals to
// "OLog_<seconds>.txt" in the log folder (the working directory unless one
// is set).
//
//   VOptControl search;
//   search.add_opt_object(component);
//   for (bool ok = search.inq_first_state(); ok && !search.finished();
//        ok = search.inq_next_state(score()))
//       ;
//
// XML form: an element "optimiser" with the properties "method" ("brute",
// "sa", "sa_init", "random", "climb", "climb_init", "const") and
// "max_iterations".
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Optimisation/VOptMethodBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VOptObject;
class VXmlDoc;

class VOptControl
{
public:
    enum method_t { BRUTE = 0, SIM_ANN = 1, RANDOM = 2, CLIMB = 3, CONST = 4 };
    static const unsigned int max_objects = 20;
    // The fitness a refused state is reported with.
    static constexpr double refused_fitness = -3.4028234663852886e38;

    VOptControl();
    ~VOptControl();
    VOptControl(const VOptControl&) = delete;
    VOptControl& operator=(const VOptControl&) = delete;

    // Asks the object for its name and parameters; an object without
    // parameters is not kept. A 21st object, or one that has expired, is
    // refused (false).
    bool add_opt_object(std::weak_ptr<VOptObject> object);
    // Keeps the object as it is (its parameters read elsewhere).
    bool store_opt_object(std::weak_ptr<VOptObject> object);
    unsigned int inq_no_objects() const { return static_cast<unsigned int>(objects.size()); }

    // Builds the variables and the method and applies the first state the
    // objects accept: false without objects, or when no state is accepted
    // before the method or the iteration limit runs out.
    bool inq_first_state();
    // Scores the current state and applies the next accepted one: false
    // when the method or the iteration limit runs out.
    bool inq_next_state(double fitness);
    // True, printing "Reached max iterations", once the iteration count has
    // reached the limit.
    bool finished();
    void display_current_params();
    // Every object's parameters take their positions from state (null: none
    // to apply), then each object updates and judges the combination; true
    // only when all accept.
    bool set_params_and_update(const double* state);

    VXmlNode write_to_xml(VXmlDoc& doc) const;
    bool read_from_xml(const VXmlNode& node);
    bool save(VString path) const;
    // False when the document does not load or its root is not a search
    // element that reads.
    bool load(VString path);

    void set_method(method_t kind, bool start_from_initial_values);
    method_t inq_method() const { return method_kind; }
    bool inq_start_from_initial_values() const { return start_from_initial; }
    // The folder the searches' logs go to; empty: the working directory.
    void set_log_folder(VString folder) { log_folder = folder; }
    const VString& inq_log_folder() const { return log_folder; }
    void set_max_iterations(unsigned int n) { max_iterations = n; }
    unsigned int inq_max_iterations() const { return max_iterations; }
    unsigned int inq_iteration() const { return iteration; }
    // The method of the running search (null before the first state).
    VOptMethodBase* inq_opt_method() { return method.get(); }
    const std::vector<VOptMethodBase::Variable>& inq_variables() const { return variables; }

private:
    // Applies states until one is accepted, telling the method of every
    // refusal; false when the method or the iteration limit runs out.
    bool apply_until_accepted(const double* state);

    method_t method_kind = CLIMB;
    unsigned int iteration = 0;
    unsigned int max_iterations = 10000;
    std::unique_ptr<VOptMethodBase> method;
    std::vector<std::weak_ptr<VOptObject>> objects;
    // Each object's parameter count when the variables were built.
    std::vector<unsigned int> object_params;
    unsigned int no_params = 0;
    std::vector<VOptMethodBase::Variable> variables;
    bool start_from_initial = true;
    VString log_folder;
};

}  // namespace HLXVisionLib
