// Seeded random runs of edits, shared by the body sections' and the face
// section's runs: a failing sequence is reported with its seed and, under
// KY_SHRINK=1, cut down to the shortest sequence that fails the same way.
//
// A run type Run is made from a photograph and answers play(actions) with
// its first fault's text, empty when every step held; describe(actions) is
// the caller's, found beside its action type.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace randomeditstest {

// The kind of a fault: its text after the failing step's description, up to
// its first figure.
inline std::string kind_of_fault(const std::string& fault)
{
    const size_t at = fault.find("}}: ");
    std::string rest = at == std::string::npos ? fault : fault.substr(at + 4);
    const size_t digit = rest.find_first_of("0123456789");
    return rest.substr(0, digit);
}

// A sequence that fails, cut down by removing single actions while it still
// fails in the same way (each try plays on a fresh run).
template <class Run, class Photo, class Action>
std::vector<Action> shrink(const Photo& photo, std::vector<Action> actions, const std::string& kind)
{
    bool cut = true;
    while (cut) {
        cut = false;
        for (size_t i = actions.size(); i-- > 0;) {
            std::vector<Action> shorter = actions;
            shorter.erase(shorter.begin() + static_cast<long>(i));
            Run r(photo);
            const std::string f = r.play(shorter);
            if (!f.empty() && kind_of_fault(f) == kind) {
                actions = shorter;
                cut = true;
            }
        }
    }
    return actions;
}

// Plays the seed's actions on a fresh run and reports a fault.
template <class Run, class Photo, class Action>
void play_and_report(const Photo& photo, unsigned int seed, const std::vector<Action>& actions)
{
    std::string fault;
    {
        Run r(photo);
        fault = r.play(actions);
    }
    if (fault.empty())
        return;
    std::string shrunk = "(not shrunk; KY_SHRINK=1 shrinks it)";
    if (std::getenv("KY_SHRINK")) {
        const std::vector<Action> s = shrink<Run>(photo, actions, kind_of_fault(fault));
        Run r(photo);
        shrunk = r.play(s) + "\n" + describe(s);
    }
    ADD_FAILURE() << photo.name << " seed " << seed << ": " << fault << "\nshortest:\n" << shrunk;
}

}  // namespace randomeditstest
