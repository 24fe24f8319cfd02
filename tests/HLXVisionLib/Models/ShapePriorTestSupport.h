// Fixtures of the shape-prior tests: digit shapes of digits.png moved to
// their cell's origin and scaled by 8 (a shape spans about 100 pixels),
// training arrays, confidence maps with a bump at every true point and
// decoys around it, and the component-element round trip through a file.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "HLXVisionLib/Models/VShapeBase.h"
#include "tests/HLXVisionLib/Features/DigitShapes.h"
#include "tests/HLXVisionLib/Models/GaussianBumpConfidenceMap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace visiontest {

inline std::vector<HLXVisionLib::VPoint2DVec> scaled_digit_shapes(int digit, int first, int count, int points = 16)
{
    using HLXVisionLib::VPoint2D;
    std::vector<HLXVisionLib::VPoint2DVec> out;
    for (const std::vector<VPoint2D>& s : digit_shapes(digit, first, count, points)) {
        double minx = 1e30, miny = 1e30;
        for (const VPoint2D& p : s) {
            minx = std::min(minx, std::floor(p.x / 20) * 20);
            miny = std::min(miny, std::floor(p.y / 20) * 20);
        }
        HLXVisionLib::VPoint2DVec v;
        for (const VPoint2D& p : s)
            v.push_back(VPoint2D(8 * (p.x - minx) + 20, 8 * (p.y - miny) + 20, true));
        out.push_back(v);
    }
    return out;
}

// 2N x M: row 2k the x and row 2k + 1 the y of point k, one shape a column.
inline HLXVisionLib::VArray shape_matrix(const std::vector<HLXVisionLib::VPoint2DVec>& shapes)
{
    const unsigned int n = shapes[0].inq_no_points(), m = static_cast<unsigned int>(shapes.size());
    HLXVisionLib::VArray X(2 * n, m);
    for (unsigned int c = 0; c < m; ++c)
        for (unsigned int i = 0; i < n; ++i) {
            X.inq_data_ptr()[(2 * i) * m + c] = shapes[c][i].x;
            X.inq_data_ptr()[(2 * i + 1) * m + c] = shapes[c][i].y;
        }
    return X;
}

using BumpMaps = std::vector<std::unique_ptr<GaussianBumpConfidenceMap>>;

// One map per point over a 300 x 300 rectangle: a bump of spread sigma at
// the truth (its first estimate and the map's maximum) and, when decoys is
// set, two bumps of spread 2.5 placed distance away in random directions.
inline BumpMaps decoy_maps(const HLXVisionLib::VPoint2DVec& truth, double sigma, bool decoys, double distance,
                           HLXVisionLib::VPseudoRandGen* gen)
{
    BumpMaps maps;
    for (unsigned int i = 0; i < truth.inq_no_points(); ++i) {
        auto m = std::make_unique<GaussianBumpConfidenceMap>();
        m->initialise(HLXVisionLib::VRect(HLXVisionLib::VPoint2D(100, 100, true), 300, 300, 0.0));
        m->add_estimate(truth[i].x, truth[i].y, sigma);
        if (decoys) {
            const double a = 2 * M_PI * gen->uniform();
            for (const double b : {a, a + 2.0})
                m->add_estimate(truth[i].x + distance * std::cos(b), truth[i].y + distance * std::sin(b), 2.5);
        }
        maps.push_back(std::move(m));
    }
    return maps;
}

// Maps of a held-out shape: a bump of spread 2 at every true point and two
// decoys of spread 2.5 40 px away in random directions. In the maps of
// points 3 and 11 the true bump is wider (spread wide) and the decoys lie
// near px away, a third bump 3 px from the first decoy making that decoy
// pair the map's maximum, so the maxima alone miss those points by about
// near px. The truth is every map's first estimate.
inline BumpMaps held_out_maps(const HLXVisionLib::VPoint2DVec& truth, HLXVisionLib::VPseudoRandGen* gen,
                              double near = 40.0, double wide = 10.0)
{
    BumpMaps maps;
    for (unsigned int i = 0; i < truth.inq_no_points(); ++i) {
        const bool outranked = i % 8 == 3;
        const double d = outranked ? near : 40.0;
        auto m = std::make_unique<GaussianBumpConfidenceMap>();
        m->initialise(HLXVisionLib::VRect(HLXVisionLib::VPoint2D(100, 100, true), 300, 300, 0.0));
        m->add_estimate(truth[i].x, truth[i].y, outranked ? wide : 2.0);
        const double a = 2 * M_PI * gen->uniform();
        for (const double b : {a, a + 2.0})
            m->add_estimate(truth[i].x + d * std::cos(b), truth[i].y + d * std::sin(b), 2.5);
        if (outranked)
            m->add_estimate(truth[i].x + d * std::cos(a) + 3.0, truth[i].y + d * std::sin(a), 2.5);
        maps.push_back(std::move(m));
    }
    return maps;
}

// Maps of a held-out shape for the continuous fits: a bump of spread 2 at
// every true point and two decoys of spread 2.5 40 px away that do not
// outrank it, except in the maps of points 3 and 11, which hold nothing but
// the floor: their maximum is the rectangle's centre, far from the shape,
// and only the shape model can place those points.
inline BumpMaps held_out_maps_with_gaps(const HLXVisionLib::VPoint2DVec& truth, HLXVisionLib::VPseudoRandGen* gen)
{
    BumpMaps maps = decoy_maps(truth, 2.0, true, 40.0, gen);
    for (unsigned int i = 3; i < truth.inq_no_points(); i += 8) {
        maps[i] = std::make_unique<GaussianBumpConfidenceMap>();
        maps[i]->initialise(HLXVisionLib::VRect(HLXVisionLib::VPoint2D(100, 100, true), 300, 300, 0.0));
    }
    return maps;
}

inline std::vector<HLXVisionLib::VConfidenceMapBase*> raw_maps(const BumpMaps& maps)
{
    std::vector<HLXVisionLib::VConfidenceMapBase*> out;
    for (const auto& m : maps)
        out.push_back(m.get());
    return out;
}

inline double mean_point_error(const HLXVisionLib::VPoint2DVec& a, const HLXVisionLib::VPoint2DVec& b)
{
    double e = 0;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        e += std::hypot(a[i].x - b[i].x, a[i].y - b[i].y);
    return e / a.inq_no_points();
}

// The prior's component element saved as folder/name and read back
// through the component factory; empty when any step fails.
inline std::shared_ptr<HLXVisionLib::VShapeBase> component_round_trip(HLXVisionLib::VShapeBase& prior,
                                                                     const QString& folder, const char* name)
{
    using namespace HLXVisionLib;
    const VString path(QDir(folder).filePath(name));
    VXmlDoc doc;
    const VXmlNode element = prior.write_component_to_xml(doc, path);
    if (!doc.set_root(element) || !doc.save(path))
        return nullptr;
    VXmlDoc in(path);
    if (!in.is_ok())
        return nullptr;
    return std::dynamic_pointer_cast<VShapeBase>(VPipelineComponentBase::read_component_from_xml(in.inq_root(), true));
}

// The predictions and fits of a prior and of its copy read back: n points
// each, equal to the last bit.
inline void expect_same_results(const HLXVisionLib::VPoint2DVec& p1, const HLXVisionLib::VPoint2DVec& p2,
                                const HLXVisionLib::VPoint2DVec& f1, const HLXVisionLib::VPoint2DVec& f2,
                                unsigned int n)
{
    ASSERT_EQ(p1.inq_no_points(), n);
    ASSERT_EQ(p2.inq_no_points(), n);
    ASSERT_EQ(f1.inq_no_points(), n);
    ASSERT_EQ(f2.inq_no_points(), n);
    for (unsigned int i = 0; i < n; ++i) {
        EXPECT_EQ(p1[i].x, p2[i].x) << i;
        EXPECT_EQ(p1[i].y, p2[i].y) << i;
        EXPECT_EQ(f1[i].x, f2[i].x) << i;
        EXPECT_EQ(f1[i].y, f2[i].y) << i;
    }
}

// A prior of the kind trained on shapes of digit 0 (count from cell 0,
// points each); empty when digits.png is missing or training fails.
template <class Prior>
std::unique_ptr<Prior> trained_on_zeros(int count, int points)
{
    const std::vector<HLXVisionLib::VPoint2DVec> train = scaled_digit_shapes(0, 0, count, points);
    if (train.size() < 20u)
        return nullptr;
    auto prior = std::make_unique<Prior>();
    if (!prior->train(train))
        return nullptr;
    return prior;
}

inline std::string numbers_text(const std::vector<double>& v)
{
    std::ostringstream s;
    s << std::setprecision(17);
    for (size_t i = 0; i < v.size(); ++i)
        s << v[i] << (i + 1 < v.size() ? " " : "\n");
    return s.str();
}

}  // namespace visiontest
