/*
 * Fits one Gaussian per label and classifies a sample by how well each of them explains it.
 * Training splits the columns by label and fills the list of models; classify_one turns their log
 * probabilities into one column of probabilities. The position of a model in that list is its
 * label, and an empty list means there is nothing to classify with. The regularisation and
 * covariance type act only during fitting, so changing them leaves fitted models as they are until
 * the next training. The XML carries the settings and a file name, while the models themselves go
 * into that binary file.
 */
#include "HLXVisionLib/Learning/VClassifyBayesian.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <stdexcept>

namespace HLXVisionLib {

VClassifyBayesian::VClassifyBayesian() = default;

VClassifyBayesian::~VClassifyBayesian() = default;

bool VClassifyBayesian::register_opt_parameters()
{
    // The list only grows here, so entries beyond the needed number survive. Slots 0 and 1 are a
    // contract with update_from_opt_parameters, which reads them back by index.
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    const double reg[] = {0.1, 0.01, 0.001, 1e-4, 1e-5, 1e-6};
    opt_params[0].initialise("regularisation", VArray(reg, 1, 6), regularisation_value);
    opt_params[1].initialise("covariance_type", 0.0, 2.0, 1.0, static_cast<double>(covariance_type));
    return true;
}

bool VClassifyBayesian::update_from_opt_parameters()
{
    // With fewer than two slots nothing has been registered, so the settings stay as they are and
    // this still counts as success.
    if (opt_params.size() < 2)
        return true;
    double r = regularisation_value;
    if (opt_params[0].inq_current_val(&r))
        regularisation_value = r;
    int t = covariance_type;
    // The range is tested before the cast, so a value such as 3 is dropped and the current type
    // stays.
    if (opt_params[1].inq_current_val(&t) && t >= 0 && t <= 2)
        covariance_type = static_cast<VGaussCovarType>(t);
    return true;
}

bool VClassifyBayesian::set_parameter(VClassifyBayesianParam which, double value)
{
    // The covariance type is compared exactly before it is cast; otherwise 1.5 would be cut down
    // to 1 instead of being ignored.
    if (which == VClassifyBayesianParam_regularisation)
        regularisation_value = value;
    else if (which == VClassifyBayesianParam_covariance_type
             && (value == 0.0 || value == 1.0 || value == 2.0))
        covariance_type = static_cast<VGaussCovarType>(static_cast<int>(value));
    return true;
}

VXmlNode VClassifyBayesian::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "classifier_config");
    node.add_property("regularisation_value", regularisation_value);
    // The type is stored as a word, and read_config_from_xml matches these same three words, so
    // both places must change together.
    const char* type = covariance_type == V_GAUSS_SPHERICAL  ? "spherical"
                       : covariance_type == V_GAUSS_DIAGONAL ? "diagonal"
                                                             : "full";
    node.add_property("covariance_type", VString(type));
    return node;
}

bool VClassifyBayesian::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("regularisation_value", &regularisation_value);
    VString type;
    node.inq_prop_val("covariance_type", &type);
    if (type == VString("spherical"))
        covariance_type = V_GAUSS_SPHERICAL;
    else if (type == VString("diagonal"))
        covariance_type = V_GAUSS_DIAGONAL;
    else if (type == VString("full"))
        covariance_type = V_GAUSS_FULL;
    else {
        // An unknown word is not a failure: reading goes on with the full type and returns true.
        VWarn("VClassifyBayesian::read_config_from_xml -- could not understand covariance type, defaulting to full\n");
        covariance_type = V_GAUSS_FULL;
    }
    return true;
}

VXmlNode VClassifyBayesian::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "classifier_params");
    // Without models the element stays bare and no binary file is touched; the guard also protects
    // models[0] below.
    if (models.empty())
        return node;
    // For example, "a.xml" gives "a.bin". The name is stored as it stands and opened unchanged
    // when loading, so a relative one depends on the working directory.
    const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
    node.add_property("no_dimensions", models[0].inq_no_dims());
    node.add_property("no_categories", static_cast<unsigned int>(models.size()));
    node.add_property("src", src);
    try {
        VFile file(src, VFile::WRITE);
        // The layout is the model count followed by the models in label order, which load_models
        // relies on. After the first failed write the && stops further ones.
        bool ok = file.write(static_cast<unsigned int>(models.size()));
        for (const VProbModelMVarGauss& m : models)
            ok = ok && m.write(file);
        if (!ok)
            VWarn(VString("VClassifyBayesian::write_params_to_xml -- could not write ") + src + VString("\n"));
        file.close();
    } catch (const VException&) {
        VWarn(VString("VClassifyBayesian::write_params_to_xml -- could not open ") + src + VString("\n"));
    }
    return node;
}

bool VClassifyBayesian::read_params_from_xml(const VXmlNode& node)
{
    // Both values land in one throwaway variable, because the sizes that matter are read from the
    // binary file.
    unsigned int informative = 0;
    node.inq_prop_val("no_dimensions", &informative);
    node.inq_prop_val("no_categories", &informative);
    VString src;
    if (!node.inq_prop_val("src", &src)) {
        VPrint("VClassifyBayesian::read_params_from_xml -- cannot read the binary file name\n");
        return false;
    }
    if (!load_models(src)) {
        VWarn(VString("VClassifyBayesian::read_params_from_xml -- could not read ") + src + VString("\n"));
        return false;
    }
    return true;
}

bool VClassifyBayesian::load_models(const VString& path)
{
    try {
        VFile file(path, VFile::READ);
        unsigned int count = 0;
        // The count is checked against the bytes left before anything is allocated, so a damaged
        // file claiming billions of models is refused here. The cast keeps the product from
        // wrapping in 32 bits.
        if (!file.read(&count) || count == 0 || static_cast<long long>(count) * VProbModelMVarGauss::s_min_file_bytes
                                      > file.inq_nbytes_left())
            return false;
        // Reading goes into a local list that is swapped in only once every model has passed, so a
        // failure leaves the current models in place.
        std::vector<VProbModelMVarGauss> read(count);
        // All models must share the dimension of the first one, since classify_one checks a sample
        // against models[0] alone.
        for (VProbModelMVarGauss& m : read)
            if (!m.read(file) || !m.inq_shapes_agree() || m.inq_no_dims() == 0
                || m.inq_no_dims() != read[0].inq_no_dims())
                return false;
        models.swap(read);
        return true;
    } catch (const VException&) {
        return false;
    }
}

bool VClassifyBayesian::train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels)
{
    const unsigned int n = data.inq_no_cols();
    if (labels.inq_no_elements() != n || data.inq_no_dims() > 2) {
        VWarn("VClassifyBayesian::train_classifier -- the labels must hold one value per sample\n");
        return false;
    }
    // This comes after the size check, so a rejected call keeps the earlier models.
    models.clear();
    n_labels = no_labels;
    const double* l = labels.inq_data_ptr();
    for (unsigned int i = 0; i < no_labels; ++i) {
        std::vector<unsigned int> cols;
        // Labels are matched exactly. With labels 0, 2, 0 and no_labels 2, model 0 gets columns 0
        // and 2, the sample labelled 2 goes into no model, and label 1 gets a part without
        // columns.
        for (unsigned int j = 0; j < n; ++j)
            if (l[j] == static_cast<double>(i))
                cols.push_back(j);
        VArray part(data.inq_no_rows(), static_cast<unsigned int>(cols.size()));
        for (unsigned int k = 0; k < cols.size(); ++k)
            for (unsigned int r = 0; r < data.inq_no_rows(); ++r)
                *part.inq_data_ptr(r, k) = data.inq_new(r, cols[k]);
        VProbModelMVarGauss g;
        g.fit_ml(part, covariance_type, regularisation_value);
        // A model is added even for a label without samples, which keeps index and label equal.
        models.push_back(g);
    }
    return true;
}

VArray VClassifyBayesian::classify_one(const VArray& x)
{
    if (models.empty()) {
        VWarn("VClassifyBayesian:: classify one - classifier is not trained\n");
        return VArray();
    }
    if (x.inq_no_dims() > 2 || x.inq_no_cols() != 1 || x.inq_no_rows() != models[0].inq_no_dims()) {
        VWarn("VClassifyBayesian:: classify one - data is not correct size");
        return VArray();
    }
    VArray l(static_cast<unsigned int>(models.size()), 1);
    // Row i belongs to label i. Nothing is added here for how often a label occurred in training.
    for (unsigned int i = 0; i < models.size(); ++i)
        l.inq_data_ptr()[i] = models[i].inq_one_log_prob(x);
    // Working from logs avoids densities that would underflow to zero in many dimensions. Logs of
    // 1 and 3, for instance, end up as 0.25 and 0.75.
    l.exp_sum_norm_col();
    return l;
}

std::shared_ptr<VClassifyBase> VClassifyBayesian::clone() const
{
    throw std::logic_error("The method or operation is not implemented.");
}

}  // namespace HLXVisionLib
