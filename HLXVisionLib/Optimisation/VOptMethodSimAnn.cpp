/*
 * Walks from an accepted state to random neighbours, taking worse ones less readily as the
 * temperature falls. Each score passes through update_variables, which accepts or drops the
 * current state, cools, and has find_neighbour build the next proposal from the accepted state.
 * The base class keeps the best state separately, so accepting a worse one does not lose it.
 */
#include "HLXVisionLib/Optimisation/VOptMethodSimAnn.h"

#include "HLXVisionLib/Base/VMathFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace HLXVisionLib {

namespace {

double uniform_from_rand()
{
    return std::rand() / 2147483647.0;
}

}  // namespace

VOptMethodSimAnn::VOptMethodSimAnn(Variable* variables_, int n_, VString log_path)
    : VOptMethodBase(variables_, n_, log_path)
{
    accepted.assign(static_cast<size_t>(n), 0.0);
    visited.assign(static_cast<size_t>(n), false);
}

int VOptMethodSimAnn::progress()
{
    return VRound(100.0 * (1.0 - temperature));
}

void VOptMethodSimAnn::initialise(bool from_scratch)
{
    accepted_fitness = 0.0;
    temperature = 1.0;
    if (from_scratch)
        for (int i = 0; i < n; ++i) {
            const Variable& v = variables[i];
            const double x = v.min + uniform_from_rand() * (v.max - v.min);
            current[static_cast<size_t>(i)] = v.step > 0.0 ? VRound(x / v.step) * v.step : v.min;
        }
    // The first state counts as accepted before it is scored, so find_neighbour has a state to
    // start from even if that score is refused.
    accepted = current;
}

double VOptMethodSimAnn::inq_probability(double fitness) const
{
    if (fitness < accepted_fitness)
        return std::exp((fitness - accepted_fitness) / temperature);
    return 1.0;
}

void VOptMethodSimAnn::update_variables(double fitness)
{
    const double u = uniform_from_rand();
    // A score 0.5 below the accepted one passes with probability exp(-1), about 0.37, at
    // temperature 0.5, but with exp(-5), under 0.01, at 0.1.
    const bool accept = fitness < accepted_fitness ? std::exp((fitness - accepted_fitness) / temperature) > u : u < 1.0;
    if (accept) {
        accepted = current;
        accepted_fitness = fitness;
    }
    temperature -= 0.001;
    // Stopping here also keeps the next acceptance test from dividing by a temperature of zero.
    if (temperature > 0.0)
        find_neighbour();
    else
        finished = true;
}

void VOptMethodSimAnn::find_neighbour()
{
    if (n == 0)
        return;
    std::fill(visited.begin(), visited.end(), false);
    current = accepted;
    const int k = std::rand() % n;
    // k + 1 variables change, at most n, so the redraw below can find an unvisited one.
    for (int c = 0; c <= k; ++c) {
        int i = 0;
        do
            i = std::rand() % n;
        while (visited[static_cast<size_t>(i)]);
        visited[static_cast<size_t>(i)] = true;
        const Variable& v = variables[i];
        double& x = current[static_cast<size_t>(i)];
        if (v.quantitative) {
            x += (std::rand() % 2 == 1) ? v.step : -v.step;
            // A step outwards from an end is clamped back, which leaves that variable unchanged.
            x = std::min(v.max, std::max(v.min, x));
        } else {
            const double span = v.step > 0.0 ? (v.max - v.min) / v.step : 0.0;
            const unsigned int count = span >= 0.0 ? static_cast<unsigned int>(std::min(span, 2147483646.0)) + 1u : 1u;
            x = v.min + (static_cast<unsigned int>(std::rand()) % count) * v.step;
        }
    }
}

}  // namespace HLXVisionLib
