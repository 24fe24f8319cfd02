// Feeds arbitrary bytes to the automatic line-constraint estimator's file
// reader. A record that reads must write a file that reads back and
// writes the same bytes again; then, for masks up to 256 x 256, the
// estimator runs its three rounds over a small body warp of the mask's
// size: the output mesh must be finite, and every piece it adds must be
// longer than 10 pixels with both ends on free mask pixels. The line lists
// are then reset and trimmed. Any inconsistency aborts. Shared by the
// libFuzzer harness and the test that replays its corpus.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/VAutomaticWarpConstraintEstimator.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_auto_line_estimator_detail {

using fuzz_support::check;

inline std::string bytes_of(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

inline bool written(const HLXVisionLib::VAutomaticWarpConstraintEstimator& e, const std::string& path)
{
    HLXVisionLib::VFile f(HLXVisionLib::VString(path.c_str()), HLXVisionLib::VFile::WRITE);
    return e.write(&f);
}

inline bool read_back(HLXVisionLib::VAutomaticWarpConstraintEstimator* e, const std::string& path)
{
    HLXVisionLib::VFile f(HLXVisionLib::VString(path.c_str()), HLXVisionLib::VFile::READ);
    return e->read(&f);
}

}  // namespace fuzz_auto_line_estimator_detail

inline void fuzz_auto_line_estimator_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// path, again: scratch files the reader and writer may use.
inline void fuzz_auto_line_estimator_one(const uint8_t* data, size_t size, const std::string& path,
                                         const std::string& again)
{
    using namespace HLXVisionLib;
    namespace d = fuzz_auto_line_estimator_detail;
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
    VAutomaticWarpConstraintEstimator e;
    if (!d::read_back(&e, path))
        return;
    d::check(e.inq_exclusion_mask().inq_no_dims() <= 2);
    d::check(d::written(e, again));
    const std::string once = d::bytes_of(again);
    VAutomaticWarpConstraintEstimator back;
    d::check(d::read_back(&back, again));
    d::check(d::written(back, path));
    d::check(d::bytes_of(path) == once);

    const VArray mask = e.inq_exclusion_mask();
    const unsigned int rows = mask.inq_no_rows(), cols = mask.inq_no_cols();
    if (rows < 2 || cols < 2 || rows > 256 || cols > 256 || e.inq_detected_lines().inq_size() > 64)
        return;
    // A body in the middle of the mask, widened by a fifth.
    const double spacing = std::max(rows, cols) / 6.0;
    VPoint2DVec mesh, cps, moved;
    for (double y = 0.0; y < rows; y += spacing)
        for (double x = 0.0; x < cols; x += spacing)
            mesh.push_back(VPoint2D(x, y));
    const double cx = cols / 2.0, cy = rows / 2.0;
    for (int k = 0; k < 12; ++k) {
        const double t = 2.0 * M_PI * k / 12.0;
        const VPoint2D p(cx + 0.2 * cols * std::cos(t), cy + 0.3 * rows * std::sin(t));
        cps.push_back(p);
        moved.push_back(VPoint2D(cx + 1.2 * (p.x - cx), p.y));
    }
    auto manager = std::make_shared<VWarpConstraintManager>();
    auto mls = std::make_shared<VTransform2DConstrainedMLSAff>(manager);
    mls->set_input_control_points(cps);
    mls->set_input_mesh_points(mesh);
    mls->preprocess();
    mls->set_output_control_points(moved);
    e.set_transform(mls);
    const size_t groups_read = e.inq_constrained_lines().size();
    const VPoint2DVec out = e.add_constraints();
    d::check(out.inq_no_points() == mesh.inq_no_points());
    for (unsigned int i = 0; i < out.inq_no_points(); ++i)
        d::check(std::isfinite(out.inq(i).x) && std::isfinite(out.inq(i).y));
    const std::vector<VLineSegment2DVec> groups = e.inq_constrained_lines();
    for (size_t g = groups_read; g < groups.size(); ++g)
        for (const VLineSegment2D& piece : groups[g]) {
            d::check(piece.inq_length() > 10.0);
            for (const VPoint2D& p : {piece.point_1, piece.point_2}) {
                d::check(p.x >= 0.0 && p.y >= 0.0 && p.x < cols && p.y < rows);
                d::check(*mask.inq_data_ptr(static_cast<unsigned int>(p.y), static_cast<unsigned int>(p.x)) == 0.0);
            }
        }
    e.remove_lines(e.inq_detected_lines());
    e.reset_constrained_lines();
    d::check(e.inq_constrained_lines().empty());
}
