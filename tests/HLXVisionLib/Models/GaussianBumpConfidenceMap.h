// A confidence map for the shape tests: a floor plus one unnormalised
// Gaussian bump (peak 1) per Gaussian added to the map, evaluated exactly
// anywhere in the image, so the confidence never reaches 0. Its estimates
// are the Gaussians given to add_estimate. It records every Gaussian passed
// to add_gaussian_to_map and how often the map was cleared.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"

#include <cmath>
#include <vector>

namespace visiontest {

class GaussianBumpConfidenceMap : public HLXVisionLib::VConfidenceMapBase
{
public:
    using HLXVisionLib::VConfidenceMapBase::inq_confidence;
    using HLXVisionLib::VConfidenceMapBase::initialise;

    explicit GaussianBumpConfidenceMap(double floor_value = 1e-3) : floor(floor_value) {}

    // An estimate at (x, y) of spread sigma, also added to the values.
    void add_estimate(double x, double y, double sigma)
    {
        const double m[2] = {x, y};
        HLXVisionLib::VArray c(2, 2);
        c.inq_data_ptr()[0] = c.inq_data_ptr()[3] = sigma * sigma;
        const HLXVisionLib::VProbModelMVarGauss g(HLXVisionLib::VArray(m, 2), c);
        estimates.push_back(g);
        add_gaussian_to_map(g);
    }

    void initialise(const HLXVisionLib::VRect& rect, const HLXVisionLib::VTransform2DSim& t) override
    {
        map_rect = rect;
        map_to_image = t;
        clear_map();
    }
    // The best bump centre; the rectangle's image centre without bumps.
    HLXVisionLib::VPoint2D inq_max_position() const override
    {
        HLXVisionLib::VPoint2D best = inq_confidence_rect().center;
        double top = -1.0;
        for (const HLXVisionLib::VProbModelMVarGauss& g : bumps) {
            const HLXVisionLib::VPoint2D p(g.inq_mean());
            const double c = inq_confidence(p);
            if (c > top) {
                top = c;
                best = p;
            }
        }
        return best;
    }
    double inq_confidence(const HLXVisionLib::VPoint2D& p, bool) const override { return inq_confidence(p); }
    double inq_confidence(const HLXVisionLib::VPoint2D& p) const override
    {
        double c = floor;
        for (const HLXVisionLib::VProbModelMVarGauss& g : bumps) {
            const double* m = g.inq_mean().inq_data_ptr();
            const HLXVisionLib::VArray& s = g.inq_covariance();
            double a = 1, b = 0, d = 1;  // covariance [[a, b], [b, d]]
            if (s.inq_no_elements() == 4) {
                a = s.inq_data_ptr()[0];
                b = s.inq_data_ptr()[1];
                d = s.inq_data_ptr()[3];
            } else if (s.inq_no_elements() == 2) {
                a = s.inq_data_ptr()[0];
                d = s.inq_data_ptr()[1];
            } else if (s.inq_no_elements() == 1) {
                a = d = s.inq_data_ptr()[0];
            }
            const double det = a * d - b * b;
            const double dx = p.x - m[0], dy = p.y - m[1];
            const double q = (d * dx * dx - 2 * b * dx * dy + a * dy * dy) / det;
            c += std::exp(-0.5 * q);
        }
        return c;
    }
    void clear_map() override
    {
        bumps.clear();
        ++clear_count;
    }
    void add_gaussian_to_map(const HLXVisionLib::VProbModelMVarGauss& g) override
    {
        bumps.push_back(g);
        added.push_back(g);
    }

    double floor;
    std::vector<HLXVisionLib::VProbModelMVarGauss> bumps;
    std::vector<HLXVisionLib::VProbModelMVarGauss> added;
    int clear_count = 0;
};

}  // namespace visiontest
