// VTreeDiscreteBase: the classification twin of VTreeContinuousBase. Samples
// (a feature column and a label below the class count) are pushed down one
// at a time; a leaf holding no_data_to_split samples, and every
// no_data_to_split / 5 (at least 1) more, tries to split with the kind's
// gate unless one class already has a probability above
// max_prob_threshold. Leaves hold a categorical distribution with one added
// count per class; classification descends to a leaf (no parent fallback).
// Samples are kept after a split and passed on to the children.
//
// Node ids come from a counter shared by every tree of the process, without
// a lock; reading a tree raises it above every loaded id (saturating).
//
// Cache files (directory + "cache_%4.4d.bin", node id): per sample the
// column in the VArray file form, then the label as a uint32.
//
// Binary node record, pre-order: gate weights (VArray), leaf flag (bool),
// dimensionality, no_data_to_split (uint32), max_prob_threshold (float64),
// node id (uint32), constant flag (bool), caching directory (VString),
// cached count, sample count (uint32); a leaf's categorical distribution, or
// the left then the right subtree. The class count is not stored. Records
// nest at most 256 deep.
#pragma once

#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"
#include "HLXVisionLib/Models/VProbModelCat.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VFile;

class VTreeDiscreteBase : public VClassifyMultiClassBase
{
public:
    VTreeDiscreteBase(unsigned int no_classes, unsigned int no_data_to_split);
    ~VTreeDiscreteBase() override;

    virtual bool add_data(const VArray& x, unsigned int label);
    virtual bool left_or_right(const VArray& x) const = 0;
    virtual bool train() = 0;
    virtual std::shared_ptr<VTreeDiscreteBase> new_node() const = 0;
    virtual bool write_to_file(VFile* file);
    // Refused records give false; the node is then partly read and must be
    // discarded.
    virtual bool read_from_file(VFile* file);

    // Sets the class count and the dimensionality, then adds every column
    // with its label truncated to an integer (negative labels are refused).
    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) override;
    // The leaf's class probabilities as a column; a sample that is not a
    // column of the tree's dimensionality warns and gives an empty array.
    VArray classify_one(const VArray& x) override;
    const VProbModelCat& inq_distribution(const VArray& x);
    bool inq_trained() const { return sample_count > 2; }
    void compute_node_distribution();
    bool inq_is_leaf() const { return !left; }
    unsigned int inq_no_data() const { return static_cast<unsigned int>(samples.size()) + cached_count; }

    bool set_caching_directory(const VString& dir);
    // Writes every sample held (those already in the file included).
    bool cache();
    // A file that does not read whole warns and gives false, nothing
    // appended.
    bool uncache();
    void cache_all();
    VString inq_cache_file_name() const;

    void set_max_prob_threshold(double t) { max_prob_threshold = t; }
    double inq_max_prob_threshold() const { return max_prob_threshold; }
    unsigned int inq_no_classes() const { return no_classes; }
    unsigned int inq_node_id() const { return node_id; }
    unsigned int inq_sample_count() const { return sample_count; }
    unsigned int inq_cached_count() const { return cached_count; }
    unsigned int inq_dimensionality() const { return dimensionality; }
    const VString& inq_caching_directory() const { return caching_directory; }
    const VProbModelCat& inq_node_distribution() const { return distribution; }
    const std::vector<VArray>& inq_samples() const { return samples; }
    const std::vector<unsigned int>& inq_sample_labels() const { return labels; }
    VTreeDiscreteBase* inq_left() const { return left.get(); }
    VTreeDiscreteBase* inq_right() const { return right.get(); }

    static unsigned int inq_node_counter() { return m_node_counter; }
    static void set_node_counter(unsigned int n) { m_node_counter = n; }
    static constexpr int s_max_depth = 256;

protected:
    virtual bool write_gate(VFile* file) const = 0;
    virtual bool read_gate(VFile* file) = 0;
    virtual void take_tree(VTreeDiscreteBase& other);
    bool read_record(VFile* file, int depth);
    void split();
    unsigned int split_period() const;
    static void raise_counter_above(unsigned int id);

    VProbModelCat distribution;
    bool distribution_current = false;
    std::vector<VArray> samples;
    std::vector<unsigned int> labels;
    unsigned int no_classes = 2;
    unsigned int dimensionality = 0;
    unsigned int no_data_to_split = 100;
    double max_prob_threshold = 0.95;
    std::shared_ptr<VTreeDiscreteBase> left;
    std::shared_ptr<VTreeDiscreteBase> right;
    VTreeDiscreteBase* parent = nullptr;
    unsigned int node_id = 0;
    bool constant_flag = false;
    VString caching_directory;
    unsigned int cached_count = 0;
    unsigned int sample_count = 0;

    static unsigned int m_node_counter;
};

}  // namespace HLXVisionLib
