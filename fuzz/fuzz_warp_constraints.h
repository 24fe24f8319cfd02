// Feeds arbitrary bytes to the readers of a whole warp-constraint set.
// The stream form (the project record) is read over a fixed 40-point grid
// at the version chosen by the first byte's low bits (0x2101, 0x2102 or
// 0x2103); a set that reads must write a record that reads back to the same
// bytes, and the solver's tables and solve and the constrained warp over
// the grid must run. The
// older file form goes through a scratch file; a set that reads must write
// a file that reads back with the same regions and settings. Any
// inconsistency aborts. Shared by the libFuzzer harnesses and the tests
// that replay their corpora.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace fuzz_warp_constraints_detail {

using fuzz_support::check;

inline std::string written(const HLXVisionLib::VWarpConstraintManager& m)
{
    ZData data;
    {
        ZWMemory sink(&data);
        m.write_to_stream(sink);
    }
    return std::string(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
}

inline bool read(HLXVisionLib::VWarpConstraintManager* m, const unsigned char* bytes, size_t n,
                 const HLXVisionLib::VPoint2DVec& mesh, unsigned short version)
{
    ZData data(bytes, static_cast<int>(n));
    ZRMemory stream(data);
    return m->read_from_stream(stream, mesh, version);
}

// The fixed 8 x 5 grid, 10 pixels apart across and 12 down.
inline HLXVisionLib::VPoint2DVec grid()
{
    HLXVisionLib::VPoint2DVec g;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 8; ++i)
            g.push_back(HLXVisionLib::VPoint2D(10.0 * i, 12.0 * j));
    return g;
}

}  // namespace fuzz_warp_constraints_detail

inline void fuzz_warp_constraints_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_warp_constraints_stream_one(const uint8_t* data, size_t size)
{
    using namespace HLXVisionLib;
    namespace d = fuzz_warp_constraints_detail;
    if (size == 0 || size > (1u << 20))
        return;
    const unsigned short versions[3] = {0x2101, 0x2102, 0x2103};
    const unsigned short version = versions[(data[0] & 0x0f) % 3];
    const VPoint2DVec mesh = d::grid();
    VWarpConstraintManager m;
    if (!d::read(&m, data + 1, size - 1, mesh, version))
        return;
    for (const auto& r : m.inq_constraints()) {
        d::check(r != nullptr);
        d::check(r->inq_width() >= 0 && r->inq_width() <= 71 && r->inq_height() >= 0 && r->inq_height() <= 71);
    }
    const std::string once = d::written(m);
    auto shared = std::make_shared<VWarpConstraintManager>();
    VWarpConstraintManager& back = *shared;
    d::check(d::read(&back, reinterpret_cast<const unsigned char*>(once.data()), once.size(), mesh, 0x2103));
    d::check(d::written(back) == once);
    d::check(back.inq_no_constraints() == m.inq_no_constraints());

    // The solver over the grid with a few moved control points.
    VPoint2DVec input, output;
    for (int k = 0; k < 6; ++k) {
        input.push_back(VPoint2D(5.0 + 12.0 * k, 4.0 + 6.0 * k));
        output.push_back(VPoint2D(7.0 + 12.0 * k, 3.0 + 6.0 * k));
    }
    const VArray& W = back.inq_mesh_vertex_to_cp_weights(input, mesh, false);
    d::check(W.inq_no_rows() == mesh.inq_no_points() && W.inq_no_cols() == input.inq_no_points());
    const VArray& mask = back.inq_unconstrained_mesh_vertex_mask(mesh);
    d::check(mask.inq_no_elements() == mesh.inq_no_points());
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        const int k = back.inq_constraint_index_at_vertex(static_cast<int>(i));
        d::check(k >= -1 && k < back.inq_no_constraints());
    }
    VPoint2DVec out = mesh;
    back.solve_constrained_mesh_points(input, output, mesh, out);
    d::check(out.inq_no_points() == mesh.inq_no_points());
    const VArray& map = back.inq_constraint_index_map();
    for (unsigned int i = 0; i < map.inq_no_elements(); ++i)
        d::check(map.inq_data_ptr()[i] >= -1.0 && map.inq_data_ptr()[i] < back.inq_no_constraints());

    VTransform2DConstrainedMLSAff mls(shared);
    mls.set_input_control_points(input);
    mls.set_input_mesh_points(mesh);
    mls.preprocess();
    mls.set_output_control_points(output);
    d::check(mls.inq_output_mesh_points().inq_no_points() == mesh.inq_no_points());
}

// path, again: scratch files the legacy reader and writer may use.
inline void fuzz_warp_constraints_file_one(const uint8_t* data, size_t size, const std::string& path,
                                           const std::string& again)
{
    using namespace HLXVisionLib;
    namespace d = fuzz_warp_constraints_detail;
    if (size > (1u << 20))
        return;
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return;
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    VWarpConstraintManager m;
    {
        VFile file(VString(path.c_str()), VFile::READ);
        if (!m.read(&file))
            return;
    }
    for (const auto& r : m.inq_constraints())
        d::check(r != nullptr && r->inq_warp_constraint_type() != 2);
    {
        VFile file(VString(again.c_str()), VFile::WRITE);
        d::check(m.write(&file));
    }
    VWarpConstraintManager back;
    VFile file(VString(again.c_str()), VFile::READ);
    d::check(back.read(&file));
    d::check(back.inq_no_constraints() == m.inq_no_constraints());
    d::check(back.inq_weight_function() == m.inq_weight_function());
    d::check(back.inq_weight_function_parameter() == m.inq_weight_function_parameter());
    d::check(back.inq_weight_cut_off_distance() == m.inq_weight_cut_off_distance());
    d::check(back.inq_linear_region_path_flag() == m.inq_linear_region_path_flag());
    for (int k = 0; k < m.inq_no_constraints(); ++k)
        d::check(back.inq_constraint(k)->inq_transformation_type() == m.inq_constraint(k)->inq_transformation_type());
}
