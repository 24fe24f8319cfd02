// A synthetic frontal face for the shape model tests, laid out by hand in a
// 1000 x 800 image (y up): head outline on an ellipse about (500, 400),
// chin (500, 100), top of the head (500, 725) so one centimetre is 25
// pixels, an open mouth 36 pixels high between corners (440, 250) and
// (560, 250), eyes about (430, 480) and (570, 480). The model data hold it
// in a normalised frame: mean = (face - (500, 400)) / 300, and example
// shapes that are the mean with one edit each, training shapes that are
// the mean with random mode mixtures.
#pragma once

#include "Beautifier/Makeup/MeshData.h"
#include "Beautifier/MarkupData.h"
#include "Beautifier/ModelData/ZbData.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace shapetest {

inline std::string pname(int d)
{
    char b[16];
    std::snprintf(b, sizeof b, "##00%03d", d);
    return b;
}

struct FacePoint {
    int name;
    double x, y;
};

// The head outline, in loop order (the frontal outline list).
inline const std::vector<int>& outline_names()
{
    static const std::vector<int> n = {496, 497, 498, 492, 475, 474, 473, 469, 422, 371, 347, 346,
                                       345, 344, 343, 372, 416, 472, 476, 477, 478, 486, 494, 495};
    return n;
}

inline std::vector<FacePoint> face_points()
{
    std::vector<FacePoint> f;
    // Mouth corner first: markup point 0.
    f.push_back({356, 440, 250});
    f.push_back({359, 560, 250});
    const int upper[5] = {389, 388, 387, 390, 391}, lower[5] = {357, 362, 360, 361, 358};
    const int middle[5] = {382, 383, 384, 385, 386};
    const int outer_up[5] = {396, 395, 394, 393, 392}, outer_low[5] = {367, 363, 364, 365, 366};
    const double xs[5] = {460, 480, 500, 520, 540}, open[5] = {12, 16, 18, 16, 12};
    const double lip_up[5] = {25, 32, 35, 32, 25};
    for (int k = 0; k < 5; ++k) {
        f.push_back({upper[k], xs[k], 250 + open[k]});
        f.push_back({lower[k], xs[k], 250 - open[k]});
        f.push_back({middle[k], xs[k], 250});
        f.push_back({outer_up[k], xs[k], 250 + lip_up[k]});
        f.push_back({outer_low[k], xs[k], 250 - lip_up[k]});
    }
    // Eyes: corners, then upper and lower lids.
    const int e1u[3] = {429, 427, 430}, e1l[3] = {428, 425, 431};
    const int e2u[3] = {433, 434, 437}, e2l[3] = {432, 435, 436};
    f.push_back({426, 400, 480});
    f.push_back({423, 460, 480});
    f.push_back({424, 540, 480});
    f.push_back({438, 600, 480});
    const double lid[3] = {12, 14, 12};
    for (int k = 0; k < 3; ++k) {
        f.push_back({e1u[k], 415.0 + 15 * k, 480 + lid[k]});
        f.push_back({e1l[k], 415.0 + 15 * k, 480 - lid[k]});
        f.push_back({e2u[k], 555.0 + 15 * k, 480 + lid[k]});
        f.push_back({e2l[k], 555.0 + 15 * k, 480 - lid[k]});
    }
    // Brows.
    const int b1[9] = {465, 466, 449, 450, 451, 464, 448, 447, 446};
    const int b2[9] = {463, 462, 461, 460, 459, 455, 456, 457, 458};
    for (int k = 0; k < 6; ++k) {
        f.push_back({b1[k], 390.0 + 16 * k, 530.0 + (k == 0 || k == 5 ? 0 : 8)});
        f.push_back({b2[k], 530.0 + 16 * k, 530.0 + (k == 0 || k == 5 ? 0 : 8)});
    }
    for (int k = 6; k < 9; ++k) {
        f.push_back({b1[k], 406.0 + 16 * (k - 6), 522});
        f.push_back({b2[k], 546.0 + 16 * (k - 6), 522});
    }
    // Nose.
    f.push_back({398, 500, 350});
    f.push_back({397, 500, 330});
    f.push_back({412, 470, 340});
    f.push_back({413, 530, 340});
    f.push_back({401, 485, 346});
    f.push_back({402, 515, 346});
    f.push_back({400, 485, 334});
    f.push_back({399, 515, 334});
    f.push_back({404, 500, 400});
    f.push_back({453, 480, 450});
    f.push_back({444, 485, 420});
    f.push_back({414, 490, 390});
    f.push_back({411, 510, 390});
    f.push_back({440, 515, 420});
    f.push_back({442, 520, 450});
    f.push_back({489, 500, 725});
    // Head outline: 24 points on the ellipse, 496 at the top, clockwise.
    const auto& o = outline_names();
    for (size_t k = 0; k < o.size(); ++k) {
        const double a = M_PI / 2 - 2 * M_PI * static_cast<double>(k) / 24.0;
        f.push_back({o[k], 500 + 200 * std::cos(a), 400 + 300 * std::sin(a)});
    }
    // The rest on an inner ellipse, clear of the mouth.
    const int rest[] = {471, 470, 403, 405, 408, 467, 468, 348, 351, 418, 420, 369, 523, 479, 493, 352};
    const int nr = static_cast<int>(sizeof rest / sizeof rest[0]);
    for (int k = 0; k < nr; ++k) {
        const double a = 2 * M_PI * (k + 0.5) / nr;
        f.push_back({rest[k], 500 + 150 * std::cos(a), 400 + 230 * std::sin(a)});
    }
    return f;
}

// The face as a shape vector in the order of face_points(), leaving out
// the names in `without`.
inline std::vector<FacePoint> face_without(const std::set<int>& without)
{
    std::vector<FacePoint> out;
    for (const FacePoint& p : face_points())
        if (!without.count(p.name))
            out.push_back(p);
    return out;
}

inline ZVector to_shape(const std::vector<FacePoint>& f)
{
    ZVector v(2 * static_cast<int>(f.size()));
    for (size_t k = 0; k < f.size(); ++k) {
        v[2 * static_cast<int>(k)] = f[k].x;
        v[2 * static_cast<int>(k) + 1] = f[k].y;
    }
    return v;
}

inline ZVector normalised(const ZVector& face)
{
    ZVector v(face);
    for (int i = 0; i < v.inq_size(); i += 2) {
        v[i] = (v[i] - 500) / 300;
        v[i + 1] = (v[i + 1] - 400) / 300;
    }
    return v;
}

inline int index_of(const std::vector<FacePoint>& f, int name)
{
    for (size_t k = 0; k < f.size(); ++k)
        if (f[k].name == name)
            return static_cast<int>(k);
    return -1;
}

struct ModelOptions {
    std::set<int> without;
    int point_set = 0;
    int training = 96;
    // A name whose point the statistical model leaves out (0: none).
    int excluded = 523;
    unsigned seed = 1;
};

// Example shape e: the mean with one point moved (in normalised units) so
// each delta has a known, local form; see example_edit().
struct Edit {
    int name;
    double dx, dy;
};

inline Edit example_edit(int e)
{
    static const Edit edits[15] = {
        {427, 0, 0.02},    // E0: first eye opened
        {434, 0, 0.02},    // E1: second eye opened
        {412, 0.01, 0},    // E2: nose narrower
        {394, 0, 0.01},    // E3: fuller upper lip
        {360, 0, -0.02},   // E4: mouth opened
        {345, 0, -0.03},   // E5: chin lower
        {343, -0.02, 0},   // E6: jaw wider
        {398, 0, 0.02},    // E7: pitch up
        {398, 0, -0.02},   // E8: pitch down
        {426, -0.01, 0},   // E9: eyes apart
        {359, -0.01, 0},   // E10: mouth narrower
        {356, 0, 0.01},    // E11: mouth corner up
        {449, 0, 0.02},    // E12: brow up
        {393, 0.01, 0.01}, // E13: smile
        {0, 0, 0}};        // E14: the mean
    return edits[e];
}

inline std::unique_ptr<ZbData> make_model(const ModelOptions& opt = ModelOptions())
{
    auto data = std::make_unique<ZbData>();
    const std::vector<FacePoint> f = face_without(opt.without);
    const int n = static_cast<int>(f.size());
    const ZVector mean = normalised(to_shape(f));
    data->point_set = opt.point_set;
    data->visible_points = ZShortVectorN(n);
    data->visible_points.fill(1);
    data->excluded_points = ZShortVectorN(n);
    data->excluded_points.set_zero();
    data->hold_flags = ZShortVectorN(n);
    data->hold_flags.set_zero();
    data->mirror_map = ZShortVectorN(n);
    for (int i = 0; i < n; ++i)
        data->mirror_map[i] = static_cast<short>(i);
    const int ex = index_of(f, opt.excluded);
    if (ex >= 0)
        data->excluded_points[ex] = 1;
    // Regions: R0 the nose, R1 the eyes, R2 to R6 the mouth, chin, brows,
    // outline and the rest, R7 the outer lips, R8 the nose bridge, R9 the
    // inner lips. The nose tip is also in R3.
    for (auto& r : data->region_flags) {
        r = ZShortVectorN(n);
        r.set_zero();
    }
    auto in = [&](int region, std::initializer_list<int> names) {
        for (int nm : names) {
            const int i = index_of(f, nm);
            if (i >= 0)
                data->region_flags[region][i] = 1;
        }
    };
    in(0, {398, 397, 412, 413, 401, 402, 400, 399});
    in(1, {426, 423, 424, 438, 429, 427, 430, 428, 425, 431, 433, 434, 437, 432, 435, 436});
    in(2, {382, 383, 384, 385, 386});
    in(3, {345, 344, 346, 398});
    in(4, {465, 466, 449, 450, 451, 464, 448, 447, 446, 463, 462, 461, 460, 459, 455, 456, 457, 458});
    for (int nm : outline_names())
        in(5, {nm});
    in(6, {471, 470, 403, 405, 408, 467, 468, 348, 351, 418, 420, 369, 479, 493, 352, 489, 404});
    in(7, {396, 395, 394, 393, 392, 367, 363, 364, 365, 366});
    in(8, {453, 444, 414, 411, 440, 442});
    in(9, {356, 359, 389, 388, 387, 390, 391, 357, 362, 360, 361, 358});
    for (int e = 0; e < 15; ++e) {
        data->example_shapes[e] = mean;
        const Edit ed = example_edit(e);
        const int i = index_of(f, ed.name);
        if (i >= 0) {
            data->example_shapes[e][2 * i] += ed.dx;
            data->example_shapes[e][2 * i + 1] += ed.dy;
        }
    }
    data->direction_vectors = ZVector(2 * n);
    // Training shapes: the mean with a mouth opening, a face width and a
    // smile mode, and a little noise.
    std::mt19937 rng(opt.seed);
    std::normal_distribution<double> g(0.0, 1.0);
    data->training_shapes = ZMatrix(2 * n, opt.training);
    for (int c = 0; c < opt.training; ++c) {
        const double open = 0.02 * g(rng), wide = 0.03 * g(rng), smile = 0.01 * g(rng);
        for (int i = 0; i < n; ++i) {
            double x = mean[2 * i], y = mean[2 * i + 1];
            x *= 1 + wide;
            const int nm = f[static_cast<size_t>(i)].name;
            if (nm == 389 || nm == 388 || nm == 387 || nm == 390 || nm == 391)
                y += open;
            if (nm == 357 || nm == 362 || nm == 360 || nm == 361 || nm == 358)
                y -= open;
            if (nm == 356 || nm == 359)
                y += smile;
            data->training_shapes(2 * i, c) = x + 0.002 * g(rng);
            data->training_shapes(2 * i + 1, c) = y + 0.002 * g(rng);
        }
    }
    data->column_flags_open = ZShortVectorN(opt.training);
    data->column_flags_open.fill(1);
    data->column_flags_shut = ZShortVectorN(opt.training);
    data->column_flags_shut.fill(1);
    data->mesh = std::make_unique<MeshData>();
    data->markup = std::make_unique<MarkupData>();
    for (const FacePoint& p : f)
        data->markup->add_point(ZString(pname(p.name).c_str()), ZVector2(p.x, p.y), 0);
    return data;
}

}  // namespace shapetest
