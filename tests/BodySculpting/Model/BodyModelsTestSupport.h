// Collections of standing persons side by side for the tests, and the
// bytes of a collection's stream form.
#pragma once

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <memory>
#include <vector>

namespace bodytest {

using BodySculpting::BodyModels;

// The standing person moved right by dx and scaled by s about the origin.
inline std::unique_ptr<BodyModel> standing_model_at(double dx, double s = 1.0, bool laid_out = true)
{
    std::vector<VPoint2D> p = standing_points();
    for (VPoint2D& q : p) {
        q.x = (q.x + dx) * s;
        q.y = q.y * s;
    }
    return table_model(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)), laid_out);
}

// n standing persons 300 pixels apart.
inline void fill_persons(BodyModels* models, unsigned int n, bool laid_out = true)
{
    for (unsigned int i = 0; i < n; ++i)
        models->push_back(standing_model_at(300.0 * i, 1.0, laid_out).release());
}

inline std::vector<unsigned char> stream_bytes(const BodyModels& m)
{
    ZData data;
    {
        ZWMemory out(&data);
        m.write_to_stream(out);
    }
    return std::vector<unsigned char>(data.inq_data(), data.inq_data() + data.inq_nbytes());
}

}  // namespace bodytest
