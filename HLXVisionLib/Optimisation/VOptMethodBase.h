// VOptMethodBase: one search method of the discrete parameter search. The
// controller (VOptControl) hands it an array of n variables, each a range
// min ... max in steps of step, numeric or textual; the method proposes
// states (one value per variable), the caller scores each proposal, and the
// method keeps the best state and its fitness (larger is better). With a log
// path, every proposal is written to a text log, one line of values and its
// fitness per state.
//
//   const double* s = method.inq_first_state(nullptr);
//   while (s) s = method.inq_next_state(score(s));
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <vector>

namespace HLXVisionLib {

class VOptMethodBase
{
public:
    class Variable
    {
    public:
        void set(VString name, double min, double max, double step, bool quantitative);

        VString name;
        double min = 0.0;
        double max = 0.0;
        double step = 1.0;
        bool quantitative = true;
    };

    // variables: n of them, not owned, living as long as the method. A
    // non-empty log path opens the log.
    VOptMethodBase(Variable* variables, int n, VString log_path);
    virtual ~VOptMethodBase();
    VOptMethodBase(const VOptMethodBase&) = delete;
    VOptMethodBase& operator=(const VOptMethodBase&) = delete;

    // A percentage of the search done.
    virtual int progress() = 0;
    // Sets up the first state: from scratch, or from the positions already
    // copied into the current state.
    virtual void initialise(bool from_scratch) = 0;
    // Moves the current state on, given the fitness of the one just scored.
    virtual void update_variables(double fitness) = 0;

    // With initial values (n of them) the search starts there, else from
    // scratch. The current state (n values).
    const double* inq_first_state(const double* initial);
    // Logs and scores the current state, then moves on: the next state, or
    // null once the method has finished (or before it has started).
    const double* inq_next_state(double fitness);
    const double* inq_best_state() const { return best.data(); }
    double best_fitness() const { return best_fit; }
    const double* inq_current_state() const { return current.data(); }
    bool inq_finished() const { return finished; }
    bool inq_started() const { return started; }
    int inq_no_variables() const { return n; }

    // Opens the log (text) and writes its header: every variable name and a
    // tab, then "Fitness". An empty path means no log; a path that cannot
    // be opened leaves the log closed (false).
    bool set_log(VString path);
    bool inq_log_open() const { return log_open; }
    // Appends the best state and its fitness to the file at path, which is
    // created with the header when it does not exist.
    bool log_best(VString path);

protected:
    // min + k step with k uniform over 0 ... (max - min) / step (the
    // library generator); min when the range holds one value or none.
    double random_draw(int i) const;
    void draw_all();

    bool started = false;
    bool log_open = false;
    bool finished = false;
    int state_size = 0;
    int n = 0;
    Variable* variables = nullptr;
    std::vector<double> current;
    std::vector<double> best;
    double best_fit = -1e101;
    VFile log;

private:
    VString header() const;
};

}  // namespace HLXVisionLib
