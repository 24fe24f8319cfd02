// CurveEstimator: fits the body's outline curves to the pose network's curve
// maps once the skeleton is known, and initialises the curve sets from the
// male or female training bodies.
//
// Each curve is searched position by position (t = 0 .. n along its bone)
// for the offset from the bone where its curve map is strongest: a table of
// 200 offsets from 0.1 to the search width per position, one row step
// between neighbouring positions at most, found by do_dp; every fifth
// fitted point is handed to the set's positioner, whose curve model then
// turns them into spline positions. Curve maps are matched to curves by
// their running order over the sets in model order.
//
// A search width that is not a positive finite number (a curve whose
// positioner has no mean for it, say) cannot be widened: that curve keeps
// its initialised points, with a warning. Curve maps without one layer per
// curve leave the curves as initialised, with a warning.
//
// Diagnostic lines go to standard output. One thread at a time.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VEdgeMap.h"

#include <memory>

namespace BodySculpting {

class BodyCurveSetComputeStats;
class BodyModel;

class CurveEstimator
{
public:
    static constexpr int no_offsets = 200;
    static constexpr double step_penalty = -0.025;

    // The statistics of "body_models_male_array.bin" and
    // "body_models_female_array.bin" in the data folder (a missing file
    // leaves empty statistics, with a message).
    CurveEstimator(const HLXVisionLib::VString& data_folder, int stride, double unused);
    ~CurveEstimator();

    CurveEstimator(const CurveEstimator&) = delete;
    CurveEstimator& operator=(const CurveEstimator&) = delete;

    // The model in heat-map cells: its curve sets initialised and fitted.
    void estimate_curves(const HLXVisionLib::VImage& network_image, const HLXVisionLib::VArray& curve_maps,
                         const HLXVisionLib::VRect& valid_rect, const std::shared_ptr<BodyModel>& model);
    // The curve sets from the female or male statistics, by the model face's
    // flag, laid out.
    void initialise_curves(const std::shared_ptr<BodyModel>& model);
    // The fit on the model's existing curve sets.
    void update_estimates(const HLXVisionLib::VArray& curve_maps, const HLXVisionLib::VRect& valid_rect,
                          const std::shared_ptr<BodyModel>& model);

    // The curves of all the model's sets.
    static unsigned int inq_no_curves(const BodyModel& model);

    void set_curve_flag(bool flag) { curve_flag = flag; }
    bool inq_curve_flag() const { return curve_flag; }
    double inq_map_scale() const { return map_scale; }
    const std::shared_ptr<BodyCurveSetComputeStats>& inq_male_stats() const { return male_stats; }
    const std::shared_ptr<BodyCurveSetComputeStats>& inq_female_stats() const { return female_stats; }
    // The edge map of the last network image (the points are handed to the
    // positioner without it).
    const HLXVisionLib::VEdgeMap& inq_edge_map() const { return edge_map; }

private:
    std::shared_ptr<BodyCurveSetComputeStats> male_stats;
    std::shared_ptr<BodyCurveSetComputeStats> female_stats;
    bool curve_flag = false;
    int stride = 8;
    double given = 0.0;
    bool flag = true;
    double factor = 1.0;
    HLXVisionLib::VEdgeMap edge_map;
    double map_scale = 1.0;
};

// The path of highest score through the cost table a (rows: offsets,
// columns: positions) moving at most one row between neighbouring columns,
// each step adding the penalty: path receives the row per column (X x 1),
// and the values a[path[x], x] are returned (X x 1). Ties: the lower row
// wins in the middle rows, the row below in row 0, the row itself in the
// last row; the last column's first maximum ends the path. Tables of more
// than 256 rows, or none, warn and give empty arrays; cells that are not
// numbers count as the floor -2.
HLXVisionLib::VArray do_dp(HLXVisionLib::VArray& path, const HLXVisionLib::VArray& a, double penalty);

}  // namespace BodySculpting
