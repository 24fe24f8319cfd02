// An editing interface for the tests: it owns a warp constraint manager
// over a w x h photograph and records every hook call in order, as
// "added", "map 3" (constraint_map_modified(3)), "changed" and "lines".
#pragma once

#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

#include <memory>
#include <string>
#include <vector>

namespace warptest {

class RecordingConstraintInterface : public HLXVisionLib::VWarpConstraintManagerInterfaceBase
{
public:
    RecordingConstraintInterface(int w, int h) : manager(std::make_shared<HLXVisionLib::VWarpConstraintManager>())
    {
        image_rect = HLXVisionLib::VRect(w, h);
    }

    std::shared_ptr<HLXVisionLib::VWarpConstraintManager> inq_warp_constraint_manager() const override
    {
        return manager;
    }
    void constraints_changed() override { calls.push_back("changed"); }
    void constraint_map_modified(int index) override
    {
        calls.push_back("map " + std::to_string(index));
        VWarpConstraintManagerInterfaceBase::constraint_map_modified(index);
    }
    void mesh_line_segments_changed() override { calls.push_back("lines"); }
    void process_constraint_added() override { calls.push_back("added"); }

    // The calls so far, then forgotten.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    // The calls with repeated "added" entries folded into one.
    std::vector<std::string> take_folded()
    {
        std::vector<std::string> out;
        for (const std::string& c : take())
            if (!(c == "added" && !out.empty() && out.back() == "added"))
                out.push_back(c);
        return out;
    }
    void drop_manager() { manager.reset(); }

    std::shared_ptr<HLXVisionLib::VWarpConstraintManager> manager;
    std::vector<std::string> calls;
};

}  // namespace warptest
