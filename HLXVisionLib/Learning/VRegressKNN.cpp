/*
 * Predicts a target by averaging the stored training targets nearest to a query, working in
 * whitened units throughout. Training or loading a side file fills the same members: inputs,
 * normalised targets and the means and deviations that prediction needs to whiten the query and to
 * restore target units. Settings such as k and sigma are separate from that state and are read at
 * prediction time, so changing them needs no retraining. Settings travel in the config element,
 * while the learned arrays go to a binary file that the params element names.
 */
#include "HLXVisionLib/Learning/VRegressKNN.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VLearningRowStats.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VRegressKNN::VRegressKNN() = default;

VRegressKNN::~VRegressKNN() = default;

bool VRegressKNN::register_opt_parameters()
{
    // The list is grown before it is indexed, and is never shrunk here. The names given below must
    // match those tested in update_from_opt_parameters, which finds its values by name and not by
    // position.
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    opt_params[0].initialise("k", 1, 10, 1, k);
    const double sigmas[] = {0.1, 0.25, 0.5, 1.0, 2.0};
    opt_params[1].initialise("sigma", VArray(sigmas, 1, 5), sigma);
    return true;
}

bool VRegressKNN::update_from_opt_parameters()
{
    for (VOptParam& p : opt_params) {
        double v = 0;
        // An entry that yields no current value leaves the matching setting as it was.
        if (!p.inq_current_val(&v))
            continue;
        if (p.inq_name() == VString("k"))
            set_parameter(VRegressKNNParam_k, v);
        else if (p.inq_name() == VString("sigma"))
            set_parameter(VRegressKNNParam_sigma, v);
    }
    return true;
}

bool VRegressKNN::set_parameter(VRegressKNNParam which, double value)
{
    switch (which) {
    case VRegressKNNParam_k:
        // Clamping comes before the cast because converting a double outside the int range is
        // undefined. So 0 becomes 1, 3.9 becomes 3, and a NaN falls through both comparisons to 1.
        k = static_cast<int>(std::max(1.0, std::min(value, 2147483647.0)));
        break;
    case VRegressKNNParam_distance_metric:
        // Only the value 1 selects the L1 distance in predict; any other number means Euclidean.
        distance_metric = static_cast<int>(std::max(-2147483647.0, std::min(value, 2147483647.0)));
        break;
    case VRegressKNNParam_weighted:
        weighted = value > 0;
        break;
    case VRegressKNNParam_sigma:
        sigma = value;
        break;
    }
    return true;
}

double VRegressKNN::inq_parameter(VRegressKNNParam which) const
{
    switch (which) {
    case VRegressKNNParam_k:
        return k;
    case VRegressKNNParam_distance_metric:
        return distance_metric;
    case VRegressKNNParam_weighted:
        return weighted ? 1.0 : 0.0;
    case VRegressKNNParam_sigma:
        return sigma;
    }
    return 1.0;
}

VXmlNode VRegressKNN::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "regressor_config");
    node.add_property("k", VString::format("%d", k));
    node.add_property("distance_metric", VString::format("%d", distance_metric));
    node.add_property("weighted_regression_flag", weighted);
    node.add_property("distance_sigma", sigma);
    return node;
}

bool VRegressKNN::read_config_from_xml(const VXmlNode& node)
{
    // Each property is optional, and an absent one keeps the current setting. k and the metric
    // pass through set_parameter so that values from a file get the same clamping as values set in
    // code.
    double v = 0;
    if (node.inq_prop_val("k", &v))
        set_parameter(VRegressKNNParam_k, v);
    if (node.inq_prop_val("distance_metric", &v))
        set_parameter(VRegressKNNParam_distance_metric, v);
    bool b = weighted;
    if (node.inq_prop_val("weighted_regression_flag", &b))
        weighted = b;
    if (node.inq_prop_val("distance_sigma", &v))
        sigma = v;
    return true;
}

VXmlNode VRegressKNN::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "regressor_params");
    if (!inq_trained())
        return node;
    const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
    node.add_property("dimensions", VString::format("%d", static_cast<int>(dimension)));
    node.add_property("src", src);
    // A failed write only warns; the returned node still carries the dimension and the file name.
    if (!save_binary(src))
        VWarn(VString("VRegressKNN::write_params_to_xml -- could not write ") + src + VString("\n"));
    return node;
}

bool VRegressKNN::read_params_from_xml(const VXmlNode& node)
{
    // Only the file name is taken from the node; the dimension comes from the binary file itself,
    // where it can be checked against the arrays.
    VString src;
    if (!node.inq_prop_val("src", &src)) {
        VWarn("VRegressKNN::read_params_from_xml - Cannot read binary filename\n");
        return false;
    }
    return load_binary(src);
}

bool VRegressKNN::train_regressor(const VArray& data, const VArray& targets)
{
    const unsigned int n = data.inq_no_cols();
    // All checks precede the first assignment, so refused data leaves the earlier training in
    // place.
    if (data.inq_is_empty() || data.inq_no_dims() > 2 || targets.inq_no_elements() != n) {
        VWarn("VRegressKNN::train_regressor -- the data must be features x samples with one target per sample\n");
        return false;
    }
    VLearningRowStats::compute(data, &input_means, &input_devs);
    inputs = VLearningRowStats::whiten(data, input_means, input_devs);
    // Targets may arrive as a row or a column; reshaped to 1 x n they form a single feature row,
    // so the row statistics yield one mean and one deviation.
    VArray t(targets.inq_data_ptr(), 1, n);
    VArray tm, td;
    VLearningRowStats::compute(t, &tm, &td);
    target_mean = tm.inq_data_ptr()[0];
    target_dev = td.inq_data_ptr()[0];
    targets_normalised = VLearningRowStats::whiten(t, tm, td);
    dimension = data.inq_no_rows();
    return true;
}

double VRegressKNN::predict(const VArray& x, double* second) const
{
    if (second)
        *second = 0.0;
    if (x.inq_no_cols() != 1 || x.inq_no_dims() > 2) {
        VWarn("VRegressKNN::predict_one - expected a single column vector\n");
        return 0.0;
    }
    if (!inq_trained() || x.inq_no_rows() != dimension) {
        VWarn("VRegressKNN:predict one -- the data is not the correct size or the classifier was not learned\n");
        return 0.0;
    }
    const unsigned int n = inputs.inq_no_cols();
    // The query is scaled with the training statistics, not its own, to land in the space of the
    // stored inputs. With mean 10 and deviation 2, a value of 14 becomes 2.
    std::vector<double> xw(dimension);
    for (unsigned int r = 0; r < dimension; ++r)
        xw[r] = (x.inq_data_ptr()[r] - input_means.inq_data_ptr()[r]) / input_devs.inq_data_ptr()[r];
    VArray dist(n, 1);
    for (unsigned int i = 0; i < n; ++i) {
        double s = 0;
        for (unsigned int r = 0; r < dimension; ++r) {
            const double diff = inputs.inq_new(r, i) - xw[r];
            s += distance_metric == 1 ? std::fabs(diff) : diff * diff;
        }
        // The root matters even though it does not alter the ranking: the weights below use the
        // distance itself, not its square.
        dist.inq_data_ptr()[i] = distance_metric == 1 ? s : std::sqrt(s);
    }
    // Sorting yields positions and leaves dist unsorted, so distances and targets are both looked
    // up through order; its elements are cast back to integers to serve as indices.
    const VArray order = dist.inq_sort_index();
    // No more neighbours than stored samples can be used: k = 5 with 3 samples averages 3. The
    // uniform weights set next stand unless weighting is on.
    const unsigned int m = std::min(static_cast<unsigned int>(std::max(k, 1)), n);
    std::vector<double> weight(m, 1.0 / m);
    if (weighted) {
        double total = 0;
        for (unsigned int j = 0; j < m; ++j) {
            // With sigma 0.5, distances 0.5 and 1.0 weigh exp(-1) = 0.368 and exp(-2) = 0.135,
            // which normalise to about 0.73 and 0.27.
            weight[j] = std::exp(-dist.inq_data_ptr()[static_cast<unsigned int>(order.inq_data_ptr()[j])] / sigma);
            total += weight[j];
        }
        // The total can reach 0, as with sigma 0.5 and distances near 400, where exp(-800)
        // underflows. A NaN total, from zero distance over zero sigma, also fails this test.
        if (total > 0 && std::isfinite(total)) {
            for (double& v : weight)
                v /= total;
        } else {
            // Every weight underflowed (or sigma is not positive): the
            // neighbours count alike.
            VWarn("VRegressKNN::predict -- the distance weights vanish; the neighbours are averaged\n");
            std::fill(weight.begin(), weight.end(), 1.0 / m);
        }
    }
    double f = 0;
    for (unsigned int j = 0; j < m; ++j)
        f += weight[j] * targets_normalised.inq_data_ptr()[static_cast<unsigned int>(order.inq_data_ptr()[j])];
    // The average is in normalised units: 0.5 with deviation 4 and mean 10 gives 12.
    return f * target_dev + target_mean;
}

bool VRegressKNN::save_binary(const VString& path) const
{
    try {
        VFile file(path, VFile::WRITE);
        const unsigned int marker = 0;
        // The chained && keeps the fields in the order load_binary expects and stops at the first
        // failed write. Arrays are narrowed to single precision, while the target mean and
        // deviation stay doubles.
        const bool ok = file.write(&marker, 4, 1) && file.write(&dimension, 4, 1) && file.write(&target_mean, 8, 1)
                        && file.write(&target_dev, 8, 1) && inputs.write_as_float(&file)
                        && targets_normalised.write_as_float(&file) && input_means.write_as_float(&file)
                        && input_devs.write_as_float(&file);
        file.close();
        return ok;
    } catch (const VException&) {
        return false;
    }
}

bool VRegressKNN::load_binary(const VString& path)
{
    if (!VFile::exists(path)) {
        VWarn(VString("VRegressKNN::load_binary -- ") + path + VString(" does not exist\n"));
        return false;
    }
    try {
        VFile file(path, VFile::READ);
        if (!file.inq_is_open()) {
            VWarn(VString("VRegressKNN::load_binary -- could not open ") + path + VString("\n"));
            return false;
        }
        unsigned int first = 0;
        if (!file.read(&first, 4, 1))
            return false;
        unsigned int dim = first;
        double mean = 0, dev = 1;
        VArray in, tn, im, id;
        bool ok = false;
        // A leading 0 cannot be a valid dimension, so it can mark the float layout, with the real
        // dimension following. A leading 3 is instead the dimension itself, and double arrays
        // follow the two scalars.
        if (first == 0) {
            ok = file.read(&dim, 4, 1) && file.read(&mean, 8, 1) && file.read(&dev, 8, 1) && in.read_as_float(&file)
                 && tn.read_as_float(&file) && im.read_as_float(&file) && id.read_as_float(&file);
        } else {
            ok = file.read(&mean, 8, 1) && file.read(&dev, 8, 1) && file.read(&in) && file.read(&tn)
                 && file.read(&im) && file.read(&id);
        }
        const unsigned int n = in.inq_no_cols();
        // Predict indexes these arrays by dimension and sample number without further checks, so
        // their sizes must agree here.
        if (!ok || dim == 0 || in.inq_no_dims() > 2 || in.inq_no_rows() != dim || n == 0
            || tn.inq_no_elements() != n || im.inq_no_elements() != dim || id.inq_no_elements() != dim) {
            VWarn(VString("VRegressKNN::load_binary -- ") + path + VString(" does not hold a regressor\n"));
            return false;
        }
        // Predict divides by each deviation. A NaN passes the comparison with 0, which is why
        // finiteness is tested as well.
        for (unsigned int r = 0; r < dim; ++r)
            if (!(id.inq_data_ptr()[r] != 0) || !std::isfinite(id.inq_data_ptr()[r])) {
                VWarn(VString("VRegressKNN::load_binary -- ") + path + VString(" holds a zero deviation\n"));
                return false;
            }
        // Members are replaced only after every check has passed. The reshaping gives targets as
        // one row and statistics as columns, however the file shaped them.
        inputs = in;
        targets_normalised = VArray(tn.inq_data_ptr(), 1, n);
        input_means = VArray(im.inq_data_ptr(), dim, 1);
        input_devs = VArray(id.inq_data_ptr(), dim, 1);
        target_mean = mean;
        target_dev = dev;
        dimension = dim;
        return true;
    } catch (const VException&) {
        VWarn(VString("VRegressKNN::load_binary -- could not open ") + path + VString("\n"));
        return false;
    }
}

}  // namespace HLXVisionLib
