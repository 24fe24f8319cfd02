// VOptMethodSimAnn: simulated annealing with the C library's generator. A
// proposal is accepted when it scores at least the accepted fitness, or
// with probability exp((fitness - accepted) / temperature) when it scores
// below; the temperature falls from 1 by 0.001 per score, so a search lasts
// about 1000 steps. Each neighbour changes 1 ... n distinct variables of the
// accepted state: a numeric one a step up or down, a textual one drawn
// afresh.
#pragma once

#include "HLXVisionLib/Optimisation/VOptMethodBase.h"

#include <vector>

namespace HLXVisionLib {

class VOptMethodSimAnn : public VOptMethodBase
{
public:
    VOptMethodSimAnn(Variable* variables, int n, VString log_path);

    int progress() override;
    void initialise(bool from_scratch) override;
    void update_variables(double fitness) override;
    void find_neighbour();
    double inq_probability(double fitness) const;
    double inq_temperature() const { return temperature; }
    double inq_accepted_fitness() const { return accepted_fitness; }
    const std::vector<double>& inq_accepted_state() const { return accepted; }

private:
    double accepted_fitness = 0.0;
    double temperature = 1.0;
    std::vector<double> accepted;
    std::vector<bool> visited;
};

}  // namespace HLXVisionLib
