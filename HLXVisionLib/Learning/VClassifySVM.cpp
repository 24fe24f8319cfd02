/*
 * Trains and applies an OpenCV support vector machine on whitened features. The row means and
 * deviations found in training are kept beside the model, since each later sample must be scaled
 * by the same numbers before prediction. Settings can come from the configuration element or from
 * the parameter search, which offers candidate values through register_opt_parameters and takes
 * the chosen ones back through update_from_opt_parameters. They take effect at the next training,
 * not on a model already trained. Reading and training both work on locals and replace the model,
 * scaling and counts together at the end.
 */
#include "HLXVisionLib/Learning/VClassifySVM.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VLearningCvModel.h"
#include "HLXVisionLib/Learning/VLearningRowStats.h"

namespace HLXVisionLib {

namespace {

// The position of a name is the number stored in svm_type or kernel_type, so the order matters.
// The kernel positions equal OpenCV's own LINEAR, POLY, RBF and SIGMOID values 0 to 3; the type
// positions do not match OpenCV's and are translated in train_classifier.
const char* const svm_type_names[] = {"c", "nu"};
const char* const kernel_names[] = {"linear", "poly", "rbf", "sigmoid"};

VString svm_type_name(int t)
{
    // Any number other than 1 counts as "c", the same choice train_classifier makes, so the
    // written name agrees with what is trained.
    return VString(t == 1 ? "nu" : "c");
}

VString kernel_name(int k)
{
    // Numbers outside 0 to 3 fall back to "linear", again as in training.
    return VString(k >= 0 && k <= 3 ? kernel_names[k] : "linear");
}

// The index of text among names (compared in lower case), or -1.
int index_of(const VString& text, const char* const* names, int count)
{
    // Only the text is lowered, so the names in the tables must be lower case. "RBF" is found at 2
    // among the kernels.
    const VString key = text.inq_lower_case();
    for (int i = 0; i < count; ++i)
        if (key == VString(names[i]))
            return i;
    return -1;
}

}  // namespace

VClassifySVM::VClassifySVM() = default;

VClassifySVM::~VClassifySVM() = default;

bool VClassifySVM::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    // The list grows but does not shrink. Slots 0 to 9 are filled below, so inq_opt_no_params has
    // to give at least 10.
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    // Each entry gets a name, its candidate values and the present setting. The names are the link
    // to update_from_opt_parameters, which compares them letter for letter, so a renamed entry
    // would no longer reach its field.
    opt_params[0].initialise("svm_type", std::vector<VString>{"c", "nu"}, svm_type_name(svm_type));
    const double cs[] = {0.1, 1.0, 10.0, 100.0};
    opt_params[1].initialise("c_value", VArray(cs, 1, 4), c_value);
    const double nus[] = {0.1, 0.3, 0.5};
    opt_params[2].initialise("nu_value", VArray(nus, 1, 3), nu_value);
    opt_params[3].initialise("kernel_type", std::vector<VString>{"linear", "poly", "rbf", "sigmoid"},
                             kernel_name(kernel_type));
    const double degrees[] = {1, 2, 3};
    opt_params[4].initialise("degree", VArray(degrees, 1, 3), degree);
    const double gammas[] = {0.01, 0.1, 1.0, 10.0};
    opt_params[5].initialise("gamma", VArray(gammas, 1, 4), gamma);
    const double coefs[] = {0.0, 1.0};
    opt_params[6].initialise("coef0", VArray(coefs, 1, 2), coef0);
    const double eps[] = {0.0};
    opt_params[7].initialise("epsilon", VArray(eps, 1, 1), epsilon);
    const double tols[] = {1e-10, 1e-6};
    opt_params[8].initialise("tolerance", VArray(tols, 1, 2), tolerance);
    const double its[] = {1000, 10000};
    // The search calls this "max_iter", while the configuration element uses "max_iterations"; the
    // two names are not interchangeable.
    opt_params[9].initialise("max_iter", VArray(its, 1, 2), max_iterations);
    return true;
}

bool VClassifySVM::update_from_opt_parameters()
{
    // Entries are recognised by name and not by slot, so their order in the list does not matter
    // here.
    for (VOptParam& p : opt_params) {
        const VString& name = p.inq_name();
        VString text;
        double v = 0;
        if (name == VString("svm_type") || name == VString("kernel_type")) {
            // An entry that gives no current value leaves its field alone.
            if (!p.inq_current_val(&text))
                continue;
            if (name == VString("svm_type")) {
                const int i = index_of(text, svm_type_names, 2);
                // An unknown name is passed over without a warning and the old type stays, unlike
                // in read_config_from_xml, which reports it.
                if (i >= 0)
                    svm_type = i;
            } else {
                const int i = index_of(text, kernel_names, 4);
                if (i >= 0)
                    kernel_type = i;
            }
            continue;
        }
        if (!p.inq_current_val(&v))
            continue;
        // Numbers arrive as double; the iteration limit is cut to a whole number, so 1000.0
        // becomes 1000.
        if (name == VString("c_value"))
            c_value = v;
        else if (name == VString("nu_value"))
            nu_value = v;
        else if (name == VString("degree"))
            degree = v;
        else if (name == VString("gamma"))
            gamma = v;
        else if (name == VString("coef0"))
            coef0 = v;
        else if (name == VString("epsilon"))
            epsilon = v;
        else if (name == VString("tolerance"))
            tolerance = v;
        else if (name == VString("max_iter"))
            max_iterations = static_cast<int>(v);
    }
    return true;
}

VXmlNode VClassifySVM::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "classifier_config");
    // Type and kernel are written as names, which read_config_from_xml turns back into positions
    // through the same tables.
    node.add_property("svm_type", svm_type_name(svm_type));
    node.add_property("c_value", c_value);
    node.add_property("nu_value", nu_value);
    node.add_property("kernel_type", kernel_name(kernel_type));
    node.add_property("degree", degree);
    node.add_property("gamma", gamma);
    node.add_property("coef0", coef0);
    node.add_property("epsilon", epsilon);
    node.add_property("tolerance", tolerance);
    node.add_property("max_iterations", max_iterations);
    return node;
}

bool VClassifySVM::read_config_from_xml(const VXmlNode& node)
{
    // An unknown type or kernel name makes the result false but does not end the reading: that
    // setting keeps its value and the remaining ones are still taken.
    bool ok = true;
    VString text;
    if (node.inq_prop_val("svm_type", &text)) {
        const int i = index_of(text, svm_type_names, 2);
        if (i < 0) {
            VWarn(VString("VClassifySVM::read_config_from_xml -- unknown svm_type ") + text + VString("\n"));
            ok = false;
        } else {
            svm_type = i;
        }
    }
    if (node.inq_prop_val("kernel_type", &text)) {
        const int i = index_of(text, kernel_names, 4);
        if (i < 0) {
            VWarn(VString("VClassifySVM::read_config_from_xml -- unknown kernel_type ") + text + VString("\n"));
            ok = false;
        } else {
            kernel_type = i;
        }
    }
    // The numeric settings are optional, so a missing one does not turn the result false.
    node.inq_prop_val("c_value", &c_value);
    node.inq_prop_val("nu_value", &nu_value);
    node.inq_prop_val("degree", &degree);
    node.inq_prop_val("gamma", &gamma);
    node.inq_prop_val("coef0", &coef0);
    node.inq_prop_val("epsilon", &epsilon);
    node.inq_prop_val("tolerance", &tolerance);
    node.inq_prop_val("max_iterations", &max_iterations);
    return ok;
}

VXmlNode VClassifySVM::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "classifier_params");
    // Without a trained model the element has no properties, and read_params_from_xml refuses it
    // for lack of "src".
    if (!svm || !svm->isTrained() || dimension == 0)
        return node;
    // "model.xml" leads to two files: "model.bin" for the scaling arrays and "model_svm.bin" for
    // the OpenCV model.
    const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
    const VString svm_src = path.inq_replace(VString(".xml"), VString("_svm.bin"));
    node.add_property("no_dimensions", dimension);
    node.add_property("no_categories", n_labels);
    node.add_property("src", src);
    node.add_property("svm_src", svm_src);
    // The model is saved first; if that fails, || skips the side file and goes straight to the
    // warning. The order means, then deviations, is the one read_params_from_xml relies on.
    if (!VLearningCvModel::save(svm, svm_src, "VClassifySVM::write_params_to_xml")
        || !VLearningCvModel::write_side_file(src, dimension, n_labels, {means, devs}, svm_src))
        VWarn(VString("VClassifySVM::write_params_to_xml -- could not write ") + src + VString("\n"));
    return node;
}

bool VClassifySVM::read_params_from_xml(const VXmlNode& node)
{
    const char* who = "VClassifySVM::read_params_from_xml";
    unsigned int d = 0, labels = 0;
    VString src, svm_src;
    if (!node.inq_prop_val("src", &src) || !node.inq_prop_val("svm_src", &svm_src)) {
        VWarn("VClassifySVM::read_params_from_xml - Cannot read binary filename\n");
        return false;
    }
    if (!node.inq_prop_val("no_dimensions", &d) || !node.inq_prop_val("no_categories", &labels) || d == 0) {
        VWarn("VClassifySVM::read_params_from_xml -- cannot read the dimension and the label count\n");
        return false;
    }
    std::vector<VArray> arrays;
    if (!VLearningCvModel::read_side_file(src, d, labels, 2, &arrays, svm_src, who))
        return false;
    const cv::Ptr<cv::ml::SVM> loaded = VLearningCvModel::load<cv::ml::SVM>(svm_src, who);
    if (!loaded)
        return false;
    // Model and scaling come from separate files, so their feature counts have to be compared
    // before the two are used together.
    if (loaded->getVarCount() != static_cast<int>(d)) {
        VWarn("%s -- the OpenCV model takes %d features, not %u\n", who, loaded->getVarCount(), d);
        return false;
    }
    // arrays[1] holds the deviations, the second array written. This test still comes before any
    // assignment, so a refused file leaves the current classifier in place.
    for (unsigned int r = 0; r < d; ++r)
        if (!(arrays[1].inq_data_ptr()[r] != 0)) {
            VWarn("%s -- a stored deviation is zero\n", who);
            return false;
        }
    // All checks are behind, so model, counts and scaling change together and keep describing the
    // same training.
    svm = loaded;
    dimension = d;
    n_labels = labels;
    means = arrays[0];
    devs = arrays[1];
    return true;
}

bool VClassifySVM::train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels)
{
    if (data.inq_is_empty() || data.inq_no_dims() > 2 || labels.inq_no_elements() != data.inq_no_cols()
        || !VLearningCvModel::labels_valid(labels, no_labels)) {
        VWarn("VClassifySVM::train_classifier -- the data must be features x samples with one label in 0 .. "
              "no_labels-1 per sample\n");
        return false;
    }
    cv::Ptr<cv::ml::SVM> fresh = cv::ml::SVM::create();
    VArray m, s;
    // One mean and one deviation per feature row, taken from the training samples. The model
    // learns from the whitened values, so it has no meaning for unscaled input.
    VLearningRowStats::compute(data, &m, &s);
    const VArray white = VLearningRowStats::whiten(data, m, s);
    try {
        fresh->setType(svm_type == 1 ? cv::ml::SVM::NU_SVC : cv::ml::SVM::C_SVC);
        // Kernel numbers 1 to 3 pass straight through as OpenCV's values; 0 and anything out of
        // range become LINEAR.
        fresh->setKernel(kernel_type >= 1 && kernel_type <= 3 ? kernel_type : cv::ml::SVM::LINEAR);
        fresh->setDegree(degree);
        fresh->setGamma(gamma);
        fresh->setCoef0(coef0);
        // OpenCV uses C for C_SVC and nu for NU_SVC, so the chosen type decides which of the two
        // shapes the result. P belongs to its regression type EPS_SVR and has no influence on
        // these two.
        fresh->setC(c_value);
        fresh->setNu(nu_value);
        fresh->setP(epsilon);
        // With both flags set, training stops at the iteration limit or the tolerance, whichever
        // is reached first.
        fresh->setTermCriteria(
            cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, max_iterations, tolerance));
        if (!fresh->train(VLearningCvModel::to_samples(white), cv::ml::ROW_SAMPLE,
                          VLearningCvModel::to_labels(labels, false))) {
            VWarn("VClassifySVM::train_classifier -- OpenCV did not train the model\n");
            return false;
        }
    } catch (const cv::Exception& e) {
        // OpenCV throws for settings it rejects, such as a C of 0 with C_SVC. The caller sees a
        // warning and false, and the earlier model remains.
        VWarn("VClassifySVM::train_classifier -- %s\n", e.what());
        return false;
    }
    svm = fresh;
    n_labels = no_labels;
    dimension = data.inq_no_rows();
    means = m;
    devs = s;
    return true;
}

VArray VClassifySVM::classify_one(const VArray& x)
{
    const char* who = "VClassifySVM::classify_one";
    // The length is checked before whitening, which pairs each row of x with the stored mean and
    // deviation of that row.
    if (x.inq_no_cols() != 1 || x.inq_no_rows() != dimension || x.inq_no_dims() > 2) {
        VWarn("%s -- expects a column vector of the trained length\n", who);
        return VArray();
    }
    // The sample is scaled with the stored training statistics, not its own; a single column has
    // no spread of its own to scale by.
    return VLearningCvModel::predict_one_hot(svm, VLearningRowStats::whiten(x, means, devs), dimension, n_labels,
                                             who);
}

std::shared_ptr<VClassifyBase> VClassifySVM::clone() const
{
    throw VException("The method or operation is not implemented.");
}

}  // namespace HLXVisionLib
