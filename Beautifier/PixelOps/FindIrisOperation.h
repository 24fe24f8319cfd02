// FindIrisOperation<T>: the state of one iris search inside an eye contour
// (B3PixelOps::find_iris). A grid of candidate centres over the eye's box
// collects, for six candidate iris models (three pupil sizes at two iris
// sizes), the colour cost of every sampled dark pixel as seen from each
// cell; the cell and model of the lowest weighted cost win.
//
// set_up prepares one eye: the box from the contour, the grid (cells of
// max(1, box width / 100) pixels), the models' radii in cells from the
// size, the sampling density; the walk (apply_region, analysis driver, the
// quartic weight) then runs process_pixel on the contour's pixels, and
// decide writes the winner into an iris record. T is the sample type of the
// map (zpf_bgra8: unsigned char, zpf_bgra16: unsigned short).
//
// Sampling: a box of more than 10,000 pixels is sampled at random down to
// about 10,000 (one 16-bit number drawn per pixel of weight 0.5 or more is
// kept when at most the density); smaller boxes are walked whole, so their
// result is fixed. The generator is seeded once per search: seed 0 takes a
// clock-derived seed (the product's choice), any other makes the sampling
// repeatable.
//
// Bounds: the grid is refused (the eye skipped) beyond 2^22 cells; the
// models' radii are held within 2^14 cells, so every square and vote sum
// stays in range; the cost and weight cells are unsigned 32-bit numbers.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"
#include "ZLibrary/Core/ZRandom.h"

#include <cstdint>
#include <vector>

class Iris;

template <class T>
class FindIrisOperation : public PixelOperation<T, 0, 0>
{
public:
    enum { no_models = 6 };
    typedef PixelOperationBase::Extra Extra;

    explicit FindIrisOperation(int seed) : m_random(seed) {}

    // The box of one eye: left = floor(x of run 0 point 0), right = ceil(x
    // of run 0 point 4), low = floor(y of run 1 point 2), high = ceil(y of
    // run 0 point 2), each at least one pixel wide; size sets the models'
    // radii. False (with a warning) for points that are not finite map
    // positions or a grid too large.
    bool set_up(const ZVector& points, const int* const curves[2], double size);

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

    // The best cell and model into iris: its centre, pupil ratio and axes
    // (A across, narrowed to 0.3 when profile; B upwards). The pupil ratio's
    // square, the spare vector, the determinant and the valid flag are left
    // as they were.
    void decide(Iris* iris, bool profile) const;

    int inq_cell() const { return m_cell; }
    int inq_columns() const { return m_columns; }
    int inq_rows() const { return m_rows; }
    int inq_density() const { return m_density; }
    int inq_spread() const { return m_spread; }
    int inq_outer_radius(int k) const { return m_outer[k]; }
    int inq_pupil_radius(int k) const { return m_pupil[k]; }
    int inq_box_left() const { return m_left; }
    int inq_box_low() const { return m_low; }
    int inq_box_width() const { return m_width; }
    int inq_box_height() const { return m_height; }
    // How many pixels voted, and how many random numbers were drawn, since
    // the last set_up.
    long inq_no_votes() const { return m_votes; }
    long inq_no_draws() const { return m_draws; }

private:
    int m_left = 0, m_right = 0, m_low = 0, m_high = 0;
    int m_width = 0, m_height = 0;
    int m_cell = 1, m_columns = 0, m_rows = 0;
    std::vector<std::uint32_t> m_cost[no_models];
    std::vector<std::uint32_t> m_weight;
    int m_spread = 0;
    int m_outer[no_models] = {}, m_pupil[no_models] = {};
    std::int64_t m_outer2[no_models] = {}, m_pupil2[no_models] = {};
    int m_density = 1;
    ZRandom m_random;
    long m_votes = 0, m_draws = 0;
};

extern template class FindIrisOperation<unsigned char>;
extern template class FindIrisOperation<unsigned short>;
