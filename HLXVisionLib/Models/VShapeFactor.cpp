/*
 * Learns a factor-analyser prior on aligned shapes and fits it to confidence maps by minimising
 * the negated sum of the log confidences and the weighted log prior. Fitting runs either on the
 * points themselves or, with constrain_to_subspace_flag, on the hidden factors, in both cases
 * together with a similarity from image to template frame. predict and fit_to_mean leave that
 * transform in similarity, where the optimisations pick it up, so the order of calls on one object
 * matters. multi_start_fit tries several starts and keeps the cheapest; the cost and gradient
 * methods read the parameters that the current run registered.
 */
#include "HLXVisionLib/Models/VShapeFactor.h"

#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"
#include "ZLibrary/Core/ZProgressTrackerStepper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <utility>

namespace HLXVisionLib {

namespace {

// The 2N-vector of a point list.
VArray xy_vector(const VPoint2DVec& points)
{
    const unsigned int n = points.inq_no_points();
    VArray v(2 * n, 1);
    double* d = v.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        // x and y are interleaved, the same order as the two training rows per point: point 3
        // occupies elements 6 and 7.
        d[2 * i] = points[i].x;
        d[2 * i + 1] = points[i].y;
    }
    return v;
}

// The set points of a 2N-vector, each mapped by t.
VPoint2DVec mapped_points(const VArray& v, const VTransform2DSim& t)
{
    const unsigned int n = v.inq_no_elements() / 2;
    const double* d = v.inq_data_ptr();
    VPoint2DVec out(static_cast<int>(n));
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D q = t.apply(VPoint2D(d[2 * i], d[2 * i + 1], true));
        out[i] = VPoint2D(q.x, q.y, true);
    }
    return out;
}

// The forward difference of ln c at p along x and y, divided by the step
// the coordinates really took (x + h rounds to a neighbouring double).
void log_confidence_slope(const VConfidenceMapBase* m, double x, double y, double h, double* dx, double* dy)
{
    const double l0 = std::log(m->inq_confidence(VPoint2D(x, y, true)));
    // volatile forces the sums to be stored as doubles, so sx is the true step. With h = 1e-10 and
    // x = 100 it is off by under 1e-14; at x = 2000000 neighbouring doubles are about 2.3e-10
    // apart, x + h rounds back to x, sx is 0 and the slope is reported as 0.
    const volatile double xh = x + h, yh = y + h;
    const double sx = xh - x, sy = yh - y;
    *dx = sx != 0 ? (std::log(m->inq_confidence(VPoint2D(xh, y, true))) - l0) / sx : 0.0;
    *dy = sy != 0 ? (std::log(m->inq_confidence(VPoint2D(x, yh, true))) - l0) / sy : 0.0;
}

const char* const map_count_warning = "VShapeFactor::fit -- need one confidence map per model point\n";

}  // namespace

VShapeFactor::VShapeFactor() = default;

VShapeFactor::~VShapeFactor() = default;

bool VShapeFactor::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    // The ratio multiplies the log prior in the cost, so each step up doubles the prior's pull
    // against the maps.
    const double values[5] = {0.25, 0.5, 1.0, 2.0, 4.0};
    opt_params[0].initialise("shape_data_ratio", VArray(values, 5), 1.0);
    return true;
}

bool VShapeFactor::update_from_opt_parameters()
{
    double v = 0;
    if (!opt_params.empty() && opt_params[0].inq_current_val(&v))
        shape_data_ratio = v;
    return true;
}

VXmlNode VShapeFactor::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VShapeFactor");
    node.add_property("shape_data_ratio", shape_data_ratio);
    node.add_property("no_factor_analyser_iterations", no_factor_analyser_iterations);
    node.add_property("no_factors", no_factors);
    node.add_property("max_rand_starts", max_rand_starts);
    node.add_property("constrain_to_subspace_flag", constrain_to_subspace_flag);
    node.add_property("show_progress_every_n_iter", inq_show_progress_every_n_iter());
    node.add_property("use_finite_differences", use_finite_differences);
    node.add_property("project_to_subspace_after", project_to_subspace_after);
    return node;
}

bool VShapeFactor::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("shape_data_ratio", &shape_data_ratio);
    node.inq_prop_val("no_factor_analyser_iterations", &no_factor_analyser_iterations);
    node.inq_prop_val("no_factors", &no_factors);
    node.inq_prop_val("max_rand_starts", &max_rand_starts);
    node.inq_prop_val("constrain_to_subspace_flag", &constrain_to_subspace_flag);
    int progress = inq_show_progress_every_n_iter();
    if (node.inq_prop_val("show_progress_every_n_iter", &progress))
        set_show_progress_every_n_iter(progress);
    node.inq_prop_val("use_finite_differences", &use_finite_differences);
    node.inq_prop_val("project_to_subspace_after", &project_to_subspace_after);
    return true;
}

VXmlNode VShapeFactor::write_params_to_xml(VXmlDoc& doc, VString path)
{
    // models/face.xml gives models/face_FA.bin; the element holds just this name, and the analyser
    // itself is saved to that file at once.
    const VString side = path.inq_replace_extension("bin").inq_insert_before_extension("_FA");
    VXmlNode node(doc, "VShapeFactorParams");
    node.add_property("factor_analyser_filename", side);
    factor_analyser.save(side);
    return node;
}

bool VShapeFactor::read_params_from_xml(const VXmlNode& node)
{
    VString side;
    if (!node.inq_prop_val("factor_analyser_filename", &side))
        return false;
    if (!factor_analyser.load(side))
        return false;
    // The point count is not stored but derived: a mean of 136 elements means 68 points.
    no_points = static_cast<int>(factor_analyser.inq_mean().inq_no_elements() / 2);
    return true;
}

bool VShapeFactor::train(const VArray& data)
{
    if (data.inq_no_elements() == 0)
        return false;
    const int rows = static_cast<int>(data.inq_no_rows());
    // With 5 points there are 10 rows, so at most 8 factors are accepted.
    if (no_factors > rows - 2) {
        VWarn("VShapeFactor::train -- the number of factors is too large compared to the data dimensions\n");
        return false;
    }
    if (rows % 2 != 0) {
        VWarn("VShapeFactor::train -- the training array needs two rows per point\n");
        return false;
    }
    aligner.train(VArray(data));
    const VArray aligned = aligner.align(data);
    if (aligned.inq_no_elements() == 0)
        return false;
    // Trained into a local so that a failure leaves the previous factor_analyser and no_points as
    // a matching pair.
    VProbModelFactorAnalyser fa;
    if (!fa.train(aligned, static_cast<unsigned int>(std::max(no_factors, 0)),
                  static_cast<unsigned int>(std::max(no_factor_analyser_iterations, 0))))
        return false;
    factor_analyser = fa;
    no_points = rows / 2;
    return true;
}

VPoint2DVec VShapeFactor::inq_mean_positions() const
{
    const VArray& mu = factor_analyser.inq_mean();
    return mapped_points(mu, VTransform2DSim());
}

void VShapeFactor::set_transform_to_template(const VPoint2DVec& partial)
{
    similarity.compute_from_point_vector(partial, inq_mean_positions());
}

VPoint2DVec VShapeFactor::predict(const VPoint2DVec& partial)
{
    const unsigned int n = static_cast<unsigned int>(no_points);
    if (n == 0 || partial.inq_no_points() != n ||
        factor_analyser.inq_mean().inq_no_elements() != 2 * n) {
        VWarn("VShapeFactor::predict -- the partial shape must hold one point per model point\n");
        return VPoint2DVec();
    }
    // Must come before the early return for a complete shape: multi_start_fit passes such shapes
    // on to fit_hidden, which reads similarity.
    set_transform_to_template(partial);
    VArray x(2 * n, 1), missing(2 * n, 1);
    double* xd = x.inq_data_ptr();
    double* md = missing.inq_data_ptr();
    bool any_missing = false;
    for (unsigned int i = 0; i < n; ++i) {
        xd[2 * i] = xd[2 * i + 1] = md[2 * i] = md[2 * i + 1] = 0.0;
        if (partial[i].inq_is_set()) {
            const VPoint2D q = similarity.apply(partial[i]);
            xd[2 * i] = q.x;
            xd[2 * i + 1] = q.y;
        } else {
            // An unset point keeps 0 as a placeholder in x, and the mask marks both of its
            // coordinates for filling in.
            md[2 * i] = md[2 * i + 1] = 1.0;
            any_missing = true;
        }
    }
    if (!any_missing)
        return partial;
    const VArray full = factor_analyser.predict_missing_data(x, missing);
    if (full.inq_no_elements() != 2 * n)
        return VPoint2DVec();
    return mapped_points(full, similarity.inq_inverse());
}

VPoint2DVec VShapeFactor::fit_to_mean(VPoint2DVec partial, int a, int b)
{
    // similarity receives the transform for points a and b, which lets fit_hidden begin from that
    // pair's placement.
    return place_mean_on_pair(std::move(partial), inq_mean_positions(), a, b, &similarity);
}

bool VShapeFactor::maps_usable(const std::vector<VConfidenceMapBase*>& list) const
{
    if (list.size() < 2) {
        VWarn("VShapeFactor::fit -- need at least two confidence maps to fit\n");
        return false;
    }
    // Later code indexes maps by model point and dereferences without checking, so a short, long
    // or null-holding list is refused here.
    if (list.size() != static_cast<size_t>(no_points) ||
        factor_analyser.inq_mean().inq_no_elements() != 2 * list.size() ||
        std::find(list.begin(), list.end(), nullptr) != list.end()) {
        VWarn(map_count_warning);
        return false;
    }
    return true;
}

VPoint2DVec VShapeFactor::fit(std::vector<VConfidenceMapBase*> list)
{
    if (!maps_usable(list))
        return VPoint2DVec();
    maps = std::move(list);
    return constrain_to_subspace_flag ? fit_hidden() : fit_observed();
}

VPoint2DVec VShapeFactor::fit(const VPoint2DVec& initial, std::vector<VConfidenceMapBase*> list)
{
    if (!maps_usable(list))
        return VPoint2DVec();
    if (initial.inq_no_points() != list.size()) {
        VWarn(map_count_warning);
        return VPoint2DVec();
    }
    maps = std::move(list);
    return constrain_to_subspace_flag ? fit_hidden(initial) : fit_observed(initial, nullptr);
}

VPoint2DVec VShapeFactor::fit_observed()
{
    // Both no-argument variants land in multi_start_fit, where constrain_to_subspace_flag and not
    // the method called decides the parameters.
    return multi_start_fit();
}

VPoint2DVec VShapeFactor::fit_hidden()
{
    return multi_start_fit();
}

VPoint2DVec VShapeFactor::multi_start_fit()
{
    const unsigned int n = static_cast<unsigned int>(maps.size());
    VPoint2DVec M(static_cast<int>(n));
    std::vector<double> c(n);
    for (unsigned int i = 0; i < n; ++i) {
        M[i] = maps[i]->inq_max_position();
        c[i] = maps[i]->inq_confidence(M[i], false);
    }
    std::vector<unsigned int> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&c](unsigned int a, unsigned int b) { return c[a] > c[b]; });
    // The four most confident points give six pairs; two maps give just one.
    const unsigned int top = std::min(4u, n);
    std::vector<std::pair<unsigned int, unsigned int>> pairs;
    for (unsigned int u = 0; u < top; ++u)
        for (unsigned int v = u + 1; v < top; ++v)
            pairs.emplace_back(order[u], order[v]);
    // With 10 maps and max_rand_starts = 20, R is 6 and seven starts are made, the first from
    // predict and six from pairs in the order perm gives. A negative setting leaves only the
    // predict start.
    const unsigned int R = std::min(static_cast<unsigned int>(std::max(max_rand_starts, 0)),
                                    static_cast<unsigned int>(pairs.size()));
    const VRandPerm perm(static_cast<unsigned int>(pairs.size()));

    const bool hidden = constrain_to_subspace_flag;
    // Both failure paths leave the cost at 1e20, which the strict comparison below never accepts,
    // so if every start fails the map maxima are returned.
    double best = 1e20;
    VPoint2DVec result = M;
    last_no_runs = 0;
    const auto runs = [&](ZProgressTrackerStepper* stepper) {
        for (unsigned int r = 0; r <= R; ++r) {
            if (stepper)
                stepper->step();
            VPoint2DVec start;
            if (r == 0) {
                start = predict(M);
            } else {
                const std::pair<unsigned int, unsigned int>& p = pairs[perm.inq(r - 1)];
                start = fit_to_mean(M, static_cast<int>(p.first), static_cast<int>(p.second));
            }
            if (start.inq_no_points() != n)
                continue;
            ++last_no_runs;
            double cost = 1e20;
            VPoint2DVec shape;
            if (hidden) {
                shape = fit_hidden(start);
                // Reads hidden_factors and hidden_similarity as the run just left them, so it has
                // to follow directly.
                cost = compute_cost_function_hidden();
            } else {
                shape = fit_observed(start, &cost);
            }
            if (cost < best && shape.inq_no_points() == n) {
                best = cost;
                result = shape;
            }
        }
    };
    if (hidden) {
        runs(nullptr);
    } else {
        ZProgressTrackerStepper stepper(static_cast<int>(R) + 1);
        runs(&stepper);
    }
    return result;
}

VPoint2DVec VShapeFactor::fit_observed(const VPoint2DVec& start, double* cost)
{
    // Fills unset points and refits similarity to this start; whatever transform the caller left
    // is replaced.
    VPoint2DVec shape = predict(start);
    if (shape.inq_no_points() != maps.size())
        return VPoint2DVec();
    initialise(500, -1);
    fd_step = 1e-10;
    // Copied before optimise moves similarity; the projection further down goes into the template
    // frame and back with this copy.
    const VTransform2DSim saved = similarity;
    observed_points = shape;
    // Registration order fixes the indices: the gradient methods set 0 for the similarity and 1
    // for the points or factors.
    add_parameter(&similarity);
    add_parameter(&observed_points);
    optimise();
    shape = observed_points;
    if (project_to_subspace_after) {
        const VArray v = xy_vector(saved.apply(shape));
        const VArray projected = factor_analyser.project_to_subspace(v);
        if (projected.inq_no_elements() == v.inq_no_elements())
            shape = mapped_points(projected, saved.inq_inverse());
        // The cost below reads observed_points, so the projected shape is written back to make the
        // cost describe what is returned.
        observed_points = shape;
    }
    for (unsigned int i = 0; i < shape.inq_no_points(); ++i)
        shape[i] = VPoint2D(shape[i].x, shape[i].y, true);
    if (cost != nullptr)
        *cost = compute_cost_function_observed();
    return shape;
}

VPoint2DVec VShapeFactor::fit_hidden(const VPoint2DVec& start)
{
    initialise(500, -1);
    fd_step = 1e-10;
    hidden_similarity = similarity;
    add_parameter(&hidden_similarity);
    // start is moved into the template frame and encoded as factors, so the optimisation only
    // reaches shapes the factors can produce.
    hidden_factors = factor_analyser.inq_hidden(xy_vector(similarity.apply(start)));
    add_parameter(&hidden_factors, 0.0);
    optimise();
    const VArray t = factor_analyser.inq_observed(hidden_factors);
    return mapped_points(t, hidden_similarity.inq_inverse());
}

double VShapeFactor::compute_cost_function()
{
    // The flag also chose which parameters fit registered, so it has to stay fixed while optimise
    // runs.
    return constrain_to_subspace_flag ? compute_cost_function_hidden() : compute_cost_function_observed();
}

void VShapeFactor::compute_cost_function_gradient()
{
    if (constrain_to_subspace_flag)
        compute_cost_function_gradient_hidden();
    else
        compute_cost_function_gradient_observed();
}

double VShapeFactor::compute_cost_function_observed()
{
    const VPoint2DVec& p = observed_points;
    double sum = 0.0;
    const unsigned int n = std::min(p.inq_no_points(), static_cast<unsigned int>(maps.size()));
    for (unsigned int j = 0; j < n; ++j)
        sum += std::log(maps[j]->inq_confidence(p[j]));
    const VArray q = xy_vector(similarity.apply(p));
    // With confidences 0.5 and 0.25, a ratio of 2 and a log prior of -3, the cost is -(-2.08 - 6)
    // = 8.08. A zero confidence makes its logarithm minus infinity and, with a finite prior, the
    // cost infinite, so such a result cannot win.
    return -(sum + shape_data_ratio * factor_analyser.inq_one_log_prob(q));
}

void VShapeFactor::compute_cost_function_gradient_observed()
{
    if (use_finite_differences)
        return;
    const VPoint2DVec& p = observed_points;
    const unsigned int n = p.inq_no_points();
    if (n != maps.size())
        return;
    const double h = fd_step;
    const VArray q = xy_vector(similarity.apply(p));
    const VArray g = factor_analyser.inq_log_prob_deriv(q);
    if (g.inq_no_elements() != 2 * n)
        return;
    const double* gd = g.inq_data_ptr();
    const double w = shape_data_ratio, s = similarity.scale;
    const double ct = std::cos(similarity.angle), st = std::sin(similarity.angle);
    VPoint2DVec point_gradient(static_cast<int>(n));
    double d_angle = 0, d_scale = 0, d_tx = 0, d_ty = 0;
    for (unsigned int j = 0; j < n; ++j) {
        const double x = p[j].x, y = p[j].y;
        const VConfidenceMapBase* m = maps[j];
        double dx = 0, dy = 0;
        log_confidence_slope(m, x, y, h, &dx, &dy);
        dx = -dx;
        dy = -dy;
        const double gx = gd[2 * j], gy = gd[2 * j + 1];
        // Chain rule through q = s R p + offset: the prior's slope g is turned back by the
        // transposed rotation and scaled by s. With angle 0, s = 2, w = 1 and g = (1, 0), the
        // prior contributes (-2, 0).
        point_gradient[j] = VPoint2D(dx - w * s * (gx * ct + gy * st), dy - w * s * (-gx * st + gy * ct), true);
        d_tx += gx;
        d_ty += gy;
        // The rotated point is dq/dscale; the next line uses dq/dangle, which is that vector
        // turned a quarter turn and multiplied by s.
        d_scale += gx * (x * ct - y * st) + gy * (x * st + y * ct);
        d_angle += gx * (-s * (x * st + y * ct)) + gy * (s * (x * ct - y * st));
    }
    VTransform2DSim sim_gradient;
    // The sums are slopes of the log prior, so minus w turns them into cost slopes; the map term
    // does not depend on the similarity here.
    sim_gradient.angle = -w * d_angle;
    sim_gradient.scale = -w * d_scale;
    sim_gradient.x_offset = -w * d_tx;
    sim_gradient.y_offset = -w * d_ty;
    set_gradient(0, sim_gradient);
    set_gradient(1, point_gradient);
}

double VShapeFactor::compute_cost_function_hidden()
{
    const VArray t = factor_analyser.inq_observed(hidden_factors);
    const unsigned int n = factor_analyser.inq_mean().inq_no_elements() / 2;
    // Guards the p and maps indexing when the factors do not match the model; multi_start_fit
    // never accepts this value.
    if (t.inq_no_elements() != 2 * n || n > maps.size())
        return 1e20;
    const VPoint2DVec p = mapped_points(t, hidden_similarity.inq_inverse());
    double sum = 0.0;
    for (unsigned int j = 0; j < n; ++j)
        sum += std::log(maps[j]->inq_confidence(p[j]));
    // t is already in the template frame, so the prior takes it untransformed; just the map lookup
    // needs p.
    return -(sum + shape_data_ratio * factor_analyser.inq_one_log_prob(t));
}

void VShapeFactor::compute_cost_function_gradient_hidden()
{
    if (use_finite_differences)
        return;
    const VArray t = factor_analyser.inq_observed(hidden_factors);
    const unsigned int n = factor_analyser.inq_mean().inq_no_elements() / 2;
    if (t.inq_no_elements() != 2 * n || n > maps.size())
        return;
    const VTransform2DSim& S = hidden_similarity;
    const VPoint2DVec p = mapped_points(t, S.inq_inverse());
    const double h = fd_step, s = S.scale;
    const double ct = std::cos(S.angle), st = std::sin(S.angle);
    const double* td = t.inq_data_ptr();
    VArray D(2 * n, 1);
    double* dd = D.inq_data_ptr();
    double d_angle = 0, d_scale = 0, d_tx = 0, d_ty = 0;
    for (unsigned int j = 0; j < n; ++j) {
        const VConfidenceMapBase* m = maps[j];
        const double x = p[j].x, y = p[j].y;
        double ex = 0, ey = 0;
        log_confidence_slope(m, x, y, h, &ex, &ey);
        // dd holds the slope of the summed log confidence with respect to t, that is the image
        // slope rotated into the template frame and divided by s: for angle 0 and s = 2, ex = 1
        // gives 0.5.
        dd[2 * j] = (ex * ct - ey * st) / s;
        dd[2 * j + 1] = (ex * st + ey * ct) / s;
        // u and v are t without the offset, so p = (u ct + v st, -u st + v ct) / s; the four sums
        // below differentiate this by scale, angle and offsets.
        const double u = td[2 * j] - S.x_offset, v = td[2 * j + 1] - S.y_offset;
        d_scale += ex * (-(u * ct + v * st) / (s * s)) + ey * (-(-u * st + v * ct) / (s * s));
        d_angle += ex * ((-u * st + v * ct) / s) + ey * ((-u * ct - v * st) / s);
        d_tx += ex * (-ct / s) + ey * (st / s);
        d_ty += ex * (-st / s) + ey * (-ct / s);
    }
    const VArray g = factor_analyser.inq_log_prob_deriv(t);
    if (g.inq_no_elements() != 2 * n)
        return;
    const VArray& phi = factor_analyser.inq_phi();
    const unsigned int k = phi.inq_no_cols();
    VArray factor_gradient(k, 1);
    const double* pd = phi.inq_data_ptr();
    const double* gd = g.inq_data_ptr();
    for (unsigned int c = 0; c < k; ++c) {
        double a = 0;
        // phi is read row by row, 2n by k, so this runs down column c and carries the map and
        // prior slopes at t back to factor c.
        for (unsigned int r = 0; r < 2 * n; ++r)
            a += pd[r * k + c] * (dd[r] + shape_data_ratio * gd[r]);
        factor_gradient.inq_data_ptr()[c] = -a;
    }
    VTransform2DSim sim_gradient;
    // Only the map term enters here, because t and with it the prior do not change with the
    // similarity.
    sim_gradient.angle = -d_angle;
    sim_gradient.scale = -d_scale;
    sim_gradient.x_offset = -d_tx;
    sim_gradient.y_offset = -d_ty;
    set_gradient(0, sim_gradient);
    set_gradient(1, factor_gradient);
}

void VShapeFactor::copy_config(VShapeBase* other)
{
    VShapeFactor* f = dynamic_cast<VShapeFactor*>(other);
    // Names are compared as well as types: a derived class passes the cast, yet only the name
    // VShapePPCA is admitted besides this class's own.
    if (other == nullptr || f == nullptr ||
        (other->inq_sub_component_name() != "VShapeFactor" && other->inq_sub_component_name() != "VShapePPCA")) {
        VWarn("VShapeFactor::copy_config -- the pointer is not valid\n");
        return;
    }
    shape_data_ratio = f->shape_data_ratio;
    no_factor_analyser_iterations = f->no_factor_analyser_iterations;
    no_factors = f->no_factors;
    max_rand_starts = f->max_rand_starts;
    constrain_to_subspace_flag = f->constrain_to_subspace_flag;
    set_show_progress_every_n_iter(f->inq_show_progress_every_n_iter());
    use_finite_differences = f->use_finite_differences;
    project_to_subspace_after = f->project_to_subspace_after;
}

}  // namespace HLXVisionLib
