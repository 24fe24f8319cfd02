/*
 * Fits OpenCV's decision tree to the classifier interface. Settings arrive as optimiser parameters
 * or XML properties and take effect at the next train_classifier, which copies them into a new
 * model. The model, its dimension and its label count are replaced together, after training or
 * loading has succeeded, so a failed attempt leaves the earlier classifier in place. Conversion,
 * file checks and prediction are left to VLearningCvModel.
 */
#include "HLXVisionLib/Learning/VClassifyTree.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VLearningCvModel.h"

namespace HLXVisionLib {

VClassifyTree::VClassifyTree() = default;

VClassifyTree::~VClassifyTree() = default;

bool VClassifyTree::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    // The list only grows here, so that indices 0 to 6 below exist; entries beyond them are left
    // alone.
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    opt_params[0].initialise("max_depth", 2, 16, 2, max_depth);
    const double counts[] = {2, 5, 10, 20};
    opt_params[1].initialise("min_sample_count", VArray(counts, 1, 4), min_samples_per_node);
    const double flags[] = {0, 1};
    // Flags are offered to the optimiser as the numbers 0 and 1; update_from_opt_parameters turns
    // them back with v > 0.
    opt_params[2].initialise("use_surrogates_flag", VArray(flags, 1, 2), use_surrogates ? 1 : 0);
    const double cats[] = {10, 15, 20};
    opt_params[3].initialise("max_categories_before_cluster", VArray(cats, 1, 3), max_categories);
    const double folds[] = {1, 5, 10};
    opt_params[4].initialise("cross_validation_k", VArray(folds, 1, 3), cross_validation_folds);
    opt_params[5].initialise("pruning_harsh_flag", VArray(flags, 1, 2), harsh_pruning ? 1 : 0);
    opt_params[6].initialise("truncate_flag", VArray(flags, 1, 2), truncate_pruned ? 1 : 0);
    return true;
}

bool VClassifyTree::update_from_opt_parameters()
{
    // Parameters are matched by name, not by position, so these strings must stay equal to those
    // in register_opt_parameters. One without a current value keeps its present setting. Values
    // arrive as doubles and the casts drop the fraction: 5.9 becomes 5.
    for (VOptParam& p : opt_params) {
        double v = 0;
        if (!p.inq_current_val(&v))
            continue;
        const VString& name = p.inq_name();
        if (name == VString("max_depth"))
            max_depth = static_cast<int>(v);
        else if (name == VString("min_sample_count"))
            min_samples_per_node = static_cast<int>(v);
        else if (name == VString("use_surrogates_flag"))
            use_surrogates = v > 0;
        else if (name == VString("max_categories_before_cluster"))
            max_categories = static_cast<int>(v);
        else if (name == VString("cross_validation_k"))
            cross_validation_folds = static_cast<int>(v);
        else if (name == VString("pruning_harsh_flag"))
            harsh_pruning = v > 0;
        else if (name == VString("truncate_flag"))
            truncate_pruned = v > 0;
    }
    return true;
}

VXmlNode VClassifyTree::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "classifier_config");
    node.add_property("maximum_tree_depth", max_depth);
    node.add_property("minimum_samples_per_node", min_samples_per_node);
    node.add_property("use_surrogates_flag", use_surrogates);
    node.add_property("max_categories_before_cluster", max_categories);
    node.add_property("no_cross_validation_folds", cross_validation_folds);
    node.add_property("harsh_pruning_flag", harsh_pruning);
    node.add_property("truncate_flag", truncate_pruned);
    return node;
}

// The property names must match those in write_config_to_xml, which differ from some of the
// optimiser's names (minimum_samples_per_node against min_sample_count). The results of the
// lookups are not checked, so a missing property does not make the read fail.
bool VClassifyTree::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("maximum_tree_depth", &max_depth);
    node.inq_prop_val("minimum_samples_per_node", &min_samples_per_node);
    node.inq_prop_val("use_surrogates_flag", &use_surrogates);
    node.inq_prop_val("max_categories_before_cluster", &max_categories);
    node.inq_prop_val("no_cross_validation_folds", &cross_validation_folds);
    node.inq_prop_val("harsh_pruning_flag", &harsh_pruning);
    node.inq_prop_val("truncate_flag", &truncate_pruned);
    return true;
}

VXmlNode VClassifyTree::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "classifier_params");
    // Without a trained tree the element carries no file names, and read_params_from_xml refuses
    // such an element.
    if (!tree || !tree->isTrained() || dimension == 0)
        return node;
    // For a path of run/model.xml the names are run/model.bin and run/model_tree.bin.
    const VString src = path.inq_replace(VString(".xml"), VString(".bin"));
    const VString tree_src = path.inq_replace(VString(".xml"), VString("_tree.bin"));
    node.add_property("no_dimensions", dimension);
    node.add_property("no_categories", n_labels);
    node.add_property("src", src);
    node.add_property("tree_src", tree_src);
    // The model has to be saved first because the side file records the checksum of the finished
    // model file; a failed save skips the side file. A failure is only warned about, and the
    // element is returned either way.
    if (!VLearningCvModel::save(tree, tree_src, "VClassifyTree::write_params_to_xml")
        || !VLearningCvModel::write_side_file(src, dimension, n_labels, {}, tree_src))
        VWarn(VString("VClassifyTree::write_params_to_xml -- could not write ") + src + VString("\n"));
    return node;
}

bool VClassifyTree::read_params_from_xml(const VXmlNode& node)
{
    const char* who = "VClassifyTree::read_params_from_xml";
    // Everything is read into locals, and the members are assigned at the very end, so each early
    // return leaves the object as it was.
    unsigned int d = 0, labels = 0;
    VString src, tree_src;
    if (!node.inq_prop_val("src", &src) || !node.inq_prop_val("tree_src", &tree_src)) {
        VWarn("VClassifyTree::read_params_from_xml - Cannot read binary filename\n");
        return false;
    }
    if (!node.inq_prop_val("no_dimensions", &d) || !node.inq_prop_val("no_categories", &labels) || d == 0) {
        VWarn("VClassifyTree::read_params_from_xml -- cannot read the dimension and the label count\n");
        return false;
    }
    std::vector<VArray> arrays;
    // A tree needs no feature means or deviations, hence zero arrays. This call also compares the
    // model file with its recorded checksum, so it must stay ahead of the load.
    if (!VLearningCvModel::read_side_file(src, d, labels, 0, &arrays, tree_src, who))
        return false;
    const cv::Ptr<cv::ml::DTrees> loaded = VLearningCvModel::load<cv::ml::DTrees>(tree_src, who);
    if (!loaded)
        return false;
    // classify_one measures its input against dimension, so a model that takes another number of
    // features must be refused here.
    if (loaded->getVarCount() != static_cast<int>(d)) {
        VWarn("%s -- the OpenCV model takes %d features, not %u\n", who, loaded->getVarCount(), d);
        return false;
    }
    tree = loaded;
    dimension = d;
    n_labels = labels;
    return true;
}

bool VClassifyTree::train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels)
{
    // Samples are columns: data of 3 x 100 needs exactly 100 labels. The count is compared before
    // the label values because labels_valid accepts an empty list.
    if (data.inq_is_empty() || data.inq_no_dims() > 2 || labels.inq_no_elements() != data.inq_no_cols()
        || !VLearningCvModel::labels_valid(labels, no_labels)) {
        VWarn("VClassifyTree::train_classifier -- the data must be features x samples with one label in 0 .. "
              "no_labels-1 per sample\n");
        return false;
    }
    // Neither this warning nor the next stops the training. With the default settings, surrogates
    // on and 10 folds, both appear.
    if (use_surrogates)
        VWarn("VClassifyTree::train_classifier -- OpenCV's tree has no surrogate splits; training without\n");
    if (cross_validation_folds > 1)
        VWarn("VClassifyTree::train_classifier -- OpenCV's tree has no cross-validation pruning; training with "
              "one fold\n");
    cv::Ptr<cv::ml::DTrees> fresh = cv::ml::DTrees::create();
    // The setters belong inside the try as well: OpenCV throws on settings it rejects, such as a
    // negative depth or a category limit below 2.
    try {
        fresh->setMaxDepth(max_depth);
        fresh->setMinSampleCount(min_samples_per_node);
        fresh->setUseSurrogates(false);
        fresh->setMaxCategories(max_categories);
        fresh->setCVFolds(1);
        fresh->setUse1SERule(harsh_pruning);
        fresh->setTruncatePrunedTree(truncate_pruned);
        // The false asks for integer labels; with float labels OpenCV would grow a regression tree
        // instead of a classifier.
        if (!fresh->train(VLearningCvModel::to_samples(data), cv::ml::ROW_SAMPLE,
                          VLearningCvModel::to_labels(labels, false))) {
            VWarn("VClassifyTree::train_classifier -- OpenCV did not train the model\n");
            return false;
        }
    } catch (const cv::Exception& e) {
        VWarn("VClassifyTree::train_classifier -- %s\n", e.what());
        return false;
    }
    // Reached only after successful training. The three members must change together, since
    // prediction checks its input with dimension and sizes its answer with n_labels.
    tree = fresh;
    n_labels = no_labels;
    dimension = data.inq_no_rows();
    return true;
}

VArray VClassifyTree::classify_one(const VArray& x)
{
    // Before any training or loading dimension is 0, so a non-empty column is already turned away
    // for its length.
    return VLearningCvModel::predict_one_hot(tree, x, dimension, n_labels, "VClassifyTree::classify_one");
}

std::shared_ptr<VClassifyBase> VClassifyTree::clone() const
{
    throw VException("The method or operation is not implemented.");
}

}  // namespace HLXVisionLib
