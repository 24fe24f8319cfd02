// VTreeContinuousBase: a regression tree grown online. Samples (a feature
// column and a target) are pushed down one at a time; a leaf holding
// no_data_to_split samples, and every no_data_to_split / 5 (at least 1)
// more, tries to split itself with the kind's gate. Leaves predict with a
// Gaussian of their targets; a leaf holding at most no_data_to_split / 10
// samples predicts with its parent's (the root, and the leaves of a tree
// read from a file, whose parents hold none, with their own). Every node is
// an object of the concrete kind; the root is the caller's object and owns
// its children.
//
// With the constant flag the root puts a 1 above every incoming column, so
// stored columns and gate weights have dimensionality + 1 entries.
//
// Node ids come from a counter shared by every tree of the process, without
// a lock: one thread trains trees at a time. Reading a tree raises the
// counter above every loaded id (it saturates instead of wrapping).
//
// Cache files (directory + "cache_cont_%4.4d.bin", node id): per sample the
// column in the VArray file form, then the target as a float64.
//
// Binary node record, pre-order: gate weights (VArray), leaf flag (bool),
// dimensionality, no_data_to_split (uint32), min_variance (float64), node id
// (uint32), constant flag (bool), caching directory (VString), cached count,
// sample count (uint32); a leaf's Gaussian, or the left then the right
// subtree. Records nest at most 256 deep.
#pragma once

#include "HLXVisionLib/Learning/VRegressSinglePredBase.h"
#include "HLXVisionLib/Models/VProbModelGauss.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VFile;

class VTreeContinuousBase : public VRegressSinglePredBase
{
public:
    VTreeContinuousBase(double min_variance, unsigned int no_data_to_split);
    ~VTreeContinuousBase() override;

    // --- The kind -----------------------------------------------------------------
    // True sends x to the right child.
    virtual bool left_or_right(const VArray& x) const = 0;
    // Fits the gate to the stored samples; false when it does not improve the
    // cost enough.
    virtual bool train() = 0;
    // A node of the same kind with this node's min_variance and
    // no_data_to_split and the constant flag set.
    virtual std::shared_ptr<VTreeContinuousBase> new_node() const = 0;
    virtual bool write_to_file(VFile* file);
    // Refused records (cut short, nested deeper than 256, fields that do not
    // fit) give false; the node is then partly read and must be discarded.
    virtual bool read_from_file(VFile* file);

    // --- Regressor interface ----------------------------------------------------------
    bool train_regressor(const VArray& data, const VArray& targets) override;
    using VRegressSinglePredBase::train_regressor;
    // Sample count above 2.
    bool inq_trained() const override { return sample_count > 2; }
    // Prints "VTreeContinuousBase::predict const now available for this
    // model\n": 0.
    double predict(const VArray& x, double* second) const override;
    // The chosen distribution's mean; second receives its variance.
    double predict(const VArray& x, double* second) override;

    // --- The tree -------------------------------------------------------------------
    bool add_data(const VArray& x, double y, bool allow_split);
    const VProbModelGauss& regress(const VArray& x);
    bool inq_is_leaf() const { return !left; }
    unsigned int inq_no_data() const { return static_cast<unsigned int>(samples.size()) + cached_count; }
    double inq_total_squared_error_train();
    double inq_log_prob_train();
    double inq_mean_squared_error_train();
    double inq_mean_log_prob_train();
    VArray inq_all_errors_train();
    VArray inq_percentile_errors_train();
    void compute_node_distribution();
    void decrement_sample_count(int k);
    void copy_properties(VTreeContinuousBase* parent_node);

    // A directory that does not exist warns and gives false; empty turns
    // caching off.
    bool set_caching_directory(const VString& dir);
    // Writes every sample held (those already in the file included) to the
    // cache file and empties the stored samples.
    bool cache();
    // Reads the cache file back; a file that does not read whole warns and
    // gives false with nothing appended.
    bool uncache();
    void cache_all();
    VString inq_cache_file_name() const;

    // --- Settings and members ------------------------------------------------------------
    void set_verbose_flag(bool on) { verbose_flag = on; }
    void set_delete_data_after_split_flag(bool on) { delete_data_after_split_flag = on; }
    void set_min_prop_data_one_way(double p) { min_prop_data_one_way = p; }
    unsigned int inq_node_id() const { return node_id; }
    unsigned int inq_sample_count() const { return sample_count; }
    unsigned int inq_cached_count() const { return cached_count; }
    unsigned int inq_dimensionality() const { return dimensionality; }
    unsigned int inq_no_data_to_split() const { return no_data_to_split; }
    double inq_min_variance() const { return min_variance; }
    const VString& inq_caching_directory() const { return caching_directory; }
    const VProbModelGauss& inq_node_distribution() const { return distribution; }
    bool inq_distribution_current() const { return distribution_current; }
    const std::vector<VArray>& inq_samples() const { return samples; }
    const std::vector<double>& inq_sample_targets() const { return targets; }
    VTreeContinuousBase* inq_left() const { return left.get(); }
    VTreeContinuousBase* inq_right() const { return right.get(); }
    VTreeContinuousBase* inq_parent() const { return parent; }

    static unsigned int inq_node_counter() { return m_node_counter; }
    static void set_node_counter(unsigned int n) { m_node_counter = n; }
    static constexpr int s_max_depth = 256;

protected:
    // Sets the defaults and takes an id from the counter.
    void initialise_node();
    // The gate weights in the file record.
    virtual bool write_gate(VFile* file) const = 0;
    virtual bool read_gate(VFile* file) = 0;
    // Moves another tree's content (fields, children, gate) into this node.
    virtual void take_tree(VTreeContinuousBase& other);
    bool read_record(VFile* file, int depth);
    // Tries to split this leaf.
    void split();
    void print_statistics();
    // The split period: no_data_to_split / 5, at least 1.
    unsigned int split_period() const;
    // The saturating counter step.
    static void raise_counter_above(unsigned int id);

    VProbModelGauss distribution;
    bool distribution_current = false;
    std::vector<VArray> samples;
    std::vector<double> targets;
    unsigned int dimensionality = 0;
    unsigned int no_data_to_split = 100;
    double min_variance = 0.0;
    std::shared_ptr<VTreeContinuousBase> left;
    std::shared_ptr<VTreeContinuousBase> right;
    VTreeContinuousBase* parent = nullptr;
    unsigned int node_id = 0;
    bool constant_flag = false;
    VString caching_directory;
    unsigned int cached_count = 0;
    unsigned int sample_count = 0;
    bool verbose_flag = true;
    bool delete_data_after_split_flag = true;
    double min_prop_data_one_way = 0.05;

    static unsigned int m_node_counter;
};

}  // namespace HLXVisionLib
