/*
 * Grows a regression tree sample by sample and answers queries with a Gaussian fitted to targets.
 * add_data follows left_or_right down to a leaf, stores the sample there and, at set counts, calls
 * split, which has train fit the gate and then makes two children. Adding a target clears or
 * refreshes distribution_current, which tells prediction and the error totals whether a refit is
 * due. A leaf's samples may sit in memory or in its cache file, so inq_no_data counts both. Saving
 * and loading visit the nodes in the same pre-order.
 */
#include "HLXVisionLib/Learning/VTreeContinuousBase.h"

#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace HLXVisionLib {

unsigned int VTreeContinuousBase::m_node_counter = 0;

namespace {

VArray with_constant(const VArray& x)
{
    const unsigned int n = x.inq_no_elements();
    VArray out(n + 1, 1);
    out.inq_data_ptr()[0] = 1.0;
    for (unsigned int i = 0; i < n; ++i)
        out.inq_data_ptr()[i + 1] = x.inq_data_ptr()[i];
    return out;
}

bool is_column(const VArray& x)
{
    return x.inq_no_dims() <= 2 && x.inq_no_cols() == 1 && x.inq_no_rows() > 0;
}

}  // namespace

VTreeContinuousBase::VTreeContinuousBase(double min_var, unsigned int to_split)
    : no_data_to_split(to_split), min_variance(min_var)
{
    no_outputs = 1;
    initialise_node();
}

VTreeContinuousBase::~VTreeContinuousBase() = default;

void VTreeContinuousBase::initialise_node()
{
    verbose_flag = true;
    delete_data_after_split_flag = true;
    min_prop_data_one_way = 0.05;
    left.reset();
    right.reset();
    parent = nullptr;
    cached_count = 0;
    sample_count = 0;
    distribution_current = false;
    // The id is taken before the counter moves. At the largest unsigned value the counter stays
    // put, and nodes made after that share the id.
    node_id = m_node_counter;
    if (m_node_counter < std::numeric_limits<unsigned int>::max())
        ++m_node_counter;
}

void VTreeContinuousBase::raise_counter_above(unsigned int id)
{
    const unsigned int next = id < std::numeric_limits<unsigned int>::max() ? id + 1 : id;
    if (m_node_counter < next)
        m_node_counter = next;
}

// Integer division: 100 gives a period of 20, while 3 gives 0 and is lifted to 1 so that the
// modulo in add_data stays defined.
unsigned int VTreeContinuousBase::split_period() const
{
    return no_data_to_split / 5 > 0 ? no_data_to_split / 5 : 1;
}

bool VTreeContinuousBase::train_regressor(const VArray& data, const VArray& y)
{
    const unsigned int n = data.inq_no_cols();
    if (data.inq_no_dims() > 2 || y.inq_no_elements() != n) {
        VWarn("VTreeContinuousBase::train_regressor -- the targets must hold one value per sample\n");
        return false;
    }
    dimensionality = data.inq_no_rows();
    for (unsigned int i = 0; i < n; ++i)
        add_data(data.inq_col(i), y.inq_data_ptr()[i], true);
    return true;
}

bool VTreeContinuousBase::add_data(const VArray& x, double y, bool allow_split)
{
    ++sample_count;
    // The first sample fixes the dimensionality. A child receives columns that already carry the
    // root's 1, so 4 rows there mean a dimensionality of 3.
    if (dimensionality == 0)
        dimensionality = x.inq_no_rows() - (parent != nullptr && constant_flag && x.inq_no_rows() > 0 ? 1 : 0);
    // Only the root, known by its null parent, adds the constant row. Adding it again lower down
    // would make the column one row too long.
    const bool at_root_with_constant = parent == nullptr && constant_flag;
    if (left) {
        const VArray xc = at_root_with_constant ? with_constant(x) : x;
        return left_or_right(xc) ? right->add_data(xc, y, true) : left->add_data(xc, y, true);
    }
    const unsigned int expected = dimensionality + (constant_flag && !at_root_with_constant ? 1 : 0);
    if (!is_column(x) || x.inq_no_rows() != expected) {
        VWarn("VTreeContinuousBase::add_data -- the data must be a column vector of the correct dimensionality\n");
        --sample_count;
        return false;
    }
    samples.push_back(at_root_with_constant ? with_constant(x) : x);
    targets.push_back(y);
    const unsigned int n = inq_no_data();
    // With no_data_to_split at 100 the attempts come at 100, 120, 140 and so on. split refits the
    // distribution itself; otherwise the new target makes it stale until it is next needed.
    if (allow_split && n >= no_data_to_split && n % split_period() == 0)
        split();
    else
        distribution_current = false;
    return true;
}

// Reads the cache file first so that the fit covers every target. Without targets the earlier
// distribution stays, so a leaf loaded without samples keeps its stored Gaussian.
void VTreeContinuousBase::compute_node_distribution()
{
    uncache();
    if (!targets.empty())
        distribution.fit_ml(VArray(targets.data(), 1, static_cast<unsigned int>(targets.size())));
    distribution_current = true;
}

// add_data counted the samples at each node on the path, so k comes off every ancestor too. Taking
// 100 from 80 gives 0, not a wrapped unsigned value.
void VTreeContinuousBase::decrement_sample_count(int k)
{
    for (VTreeContinuousBase* n = this; n; n = n->parent)
        n->sample_count = static_cast<int>(n->sample_count) > k ? n->sample_count - k : 0;
}

// Has to run before a child receives data: parent tells add_data that the constant row is already
// present, and the caching directory decides whether cache writes anything.
void VTreeContinuousBase::copy_properties(VTreeContinuousBase* p)
{
    parent = p;
    caching_directory = p->caching_directory;
    delete_data_after_split_flag = p->delete_data_after_split_flag;
}

void VTreeContinuousBase::split()
{
    uncache();
    VPrint("Splitting node %d\n", node_id);
    // The variance test needs this fit, and it outlives the samples: regress falls back on it
    // while a child has too few samples of its own.
    compute_node_distribution();
    if (verbose_flag)
        print_statistics();
    if (min_variance > distribution.inq_variance()) {
        std::printf("Variance less than minimum -- not splitting \n");
        return;
    }
    if (!train()) {
        std::printf("Optimization did not improve log probability enough -- not splitting\n");
        return;
    }
    const unsigned int n = static_cast<unsigned int>(samples.size());
    std::vector<bool> goes_right(n);
    unsigned int L = 0;
    for (unsigned int i = 0; i < n; ++i) {
        goes_right[i] = left_or_right(samples[i]);
        L += goes_right[i] ? 0 : 1;
    }
    // The margin follows no_data_to_split, not n. With 100 and 0.05 it is 5, so out of 120 samples
    // the left side must get between 6 and 115.
    const double c = no_data_to_split * min_prop_data_one_way;
    if (!(L > c && L <= n - c)) {
        std::printf("Optimization splitting node very unevenly -- not splitting\n");
        return;
    }
    std::printf("%d left, %d right\n", L, n - L);
    left = new_node();
    right = new_node();
    left->copy_properties(this);
    right->copy_properties(this);
    if (delete_data_after_split_flag) {
        // The samples are dropped, not handed down, so they leave the counts up to the root. Both
        // children start at 0, and new samples alone fill them.
        decrement_sample_count(static_cast<int>(n));
    } else {
        // The children count what they receive, so no count is taken off here. A child given
        // enough samples may itself split during this loop.
        for (unsigned int i = 0; i < n; ++i)
            (goes_right[i] ? right : left)->add_data(samples[i], targets[i], true);
        left->cache();
        right->cache();
    }
    samples.clear();
    targets.clear();
    if (!delete_data_after_split_flag && verbose_flag) {
        print_statistics();
        std::printf("%s\n", std::string(70, '=').c_str());
    }
}

void VTreeContinuousBase::print_statistics()
{
    std::printf("%s\n", std::string(70, '=').c_str());
    const double count = sample_count > 0 ? sample_count : 1;
    std::printf("Mean square error = %f, Mean log like = %f\n", inq_total_squared_error_train() / count,
                inq_log_prob_train() / count);
    const VArray p = inq_percentile_errors_train();
    const double median = p.inq_no_elements() > 95 ? p.inq_data_ptr()[50] : 0.0;
    const double p95 = p.inq_no_elements() > 95 ? p.inq_data_ptr()[95] : 0.0;
    std::printf("Median error = %f, 95th percentile = %f\n", median, p95);
    std::printf("Number of data at this node: %d\n", inq_no_data());
}

// May refit the chosen leaf, so it cannot be const. The result refers into the tree, and later
// samples or refits can change it. With no_data_to_split at 100, a leaf of 10 samples answers with
// its parent's Gaussian if that is current, and a leaf of 11 with its own.
const VProbModelGauss& VTreeContinuousBase::regress(const VArray& x)
{
    VTreeContinuousBase* node = this;
    // A root that is still a leaf has no gate to evaluate, so it needs no constant row.
    const VArray xc = parent == nullptr && constant_flag && left ? with_constant(x) : x;
    while (node->left)
        node = node->left_or_right(xc) ? node->right.get() : node->left.get();
    // A parent read from a file holds no distribution (the record stores
    // leaves' only): its leaves then answer with their own.
    if (no_data_to_split / 10 >= node->sample_count && node->parent && node->parent->distribution_current)
        return node->parent->distribution;
    if (!node->distribution_current)
        node->compute_node_distribution();
    return node->distribution;
}

// Leaves second untouched. The other overload goes through regress, which needs a non-const
// object.
double VTreeContinuousBase::predict(const VArray&, double*) const
{
    VWarn("VTreeContinuousBase::predict const now available for this model\n");
    return 0.0;
}

double VTreeContinuousBase::predict(const VArray& x, double* second)
{
    const VProbModelGauss& g = regress(x);
    if (second)
        *second = g.inq_variance();
    return g.inq_mean();
}

double VTreeContinuousBase::inq_total_squared_error_train()
{
    if (left)
        return right->inq_total_squared_error_train() + left->inq_total_squared_error_train();
    if (!distribution_current)
        compute_node_distribution();
    // A current distribution does not mean that the samples are in memory, so they are read back
    // for the sum and cached again afterwards.
    uncache();
    double s = 0;
    for (double y : targets)
        s += (y - distribution.inq_mean()) * (y - distribution.inq_mean());
    cache();
    return s;
}

double VTreeContinuousBase::inq_log_prob_train()
{
    if (left)
        return right->inq_log_prob_train() + left->inq_log_prob_train();
    if (!distribution_current)
        compute_node_distribution();
    uncache();
    double s = 0;
    for (double y : targets)
        s += distribution.inq_log_prob(y);
    cache();
    return s;
}

double VTreeContinuousBase::inq_mean_squared_error_train()
{
    return sample_count > 0 ? inq_total_squared_error_train() / sample_count : 0.0;
}

double VTreeContinuousBase::inq_mean_log_prob_train()
{
    return sample_count > 0 ? inq_log_prob_train() / sample_count : 0.0;
}

VArray VTreeContinuousBase::inq_all_errors_train()
{
    if (left) {
        const VArray r = right->inq_all_errors_train(), l = left->inq_all_errors_train();
        std::vector<double> v(r.inq_data_ptr(), r.inq_data_ptr() + r.inq_no_elements());
        v.insert(v.end(), l.inq_data_ptr(), l.inq_data_ptr() + l.inq_no_elements());
        return v.empty() ? VArray() : VArray(v.data(), static_cast<unsigned int>(v.size()), 1);
    }
    if (!distribution_current)
        compute_node_distribution();
    uncache();
    std::vector<double> v;
    for (double y : targets)
        v.push_back(std::fabs(y - distribution.inq_mean()));
    cache();
    return v.empty() ? VArray() : VArray(v.data(), static_cast<unsigned int>(v.size()), 1);
}

VArray VTreeContinuousBase::inq_percentile_errors_train()
{
    const VArray e = inq_all_errors_train();
    return e.inq_is_empty() ? VArray() : e.inq_percentiles(1.0);
}

// Changes this node alone. Children copy the directory when their parent splits, so a later call
// does not reach those already made.
bool VTreeContinuousBase::set_caching_directory(const VString& dir)
{
    if (dir.inq_length() == 0) {
        caching_directory = VString();
        return true;
    }
    if (!VDir::exists(dir)) {
        VWarn("VTreeContinuousBase::set_caching_directory -- the specified directory does not exist\n");
        return false;
    }
    caching_directory = VDir::inq_abs_dir_name(dir);
    return true;
}

// Id 7 gives cache_cont_0007.bin. Nothing is put between directory and name, so the stored
// directory has to end with its separator.
VString VTreeContinuousBase::inq_cache_file_name() const
{
    char name[40];
    std::snprintf(name, sizeof name, "cache_cont_%4.4u.bin", node_id);
    return caching_directory + VString(name);
}

bool VTreeContinuousBase::cache()
{
    if (caching_directory.inq_length() == 0 || samples.empty())
        return true;
    // Samples already in the file join the stored ones first, so writing
    // the file loses none of them.
    if (!uncache())
        return false;
    try {
        VFile f(inq_cache_file_name(), VFile::WRITE);
        bool ok = true;
        for (size_t i = 0; i < samples.size() && ok; ++i)
            ok = f.write(samples[i]) && f.write(targets[i]);
        f.close();
        if (!ok) {
            VWarn(VString("VTreeContinuousBase::cache -- could not write ") + inq_cache_file_name() + VString("\n"));
            return false;
        }
    } catch (const VException&) {
        VWarn(VString("VTreeContinuousBase::cache -- could not open ") + inq_cache_file_name() + VString("\n"));
        return false;
    }
    // Memory is emptied only after the whole set is written; a failed write keeps the samples
    // there with cached_count at 0. With 20 samples in the file and 5 in memory, 25 end up cached.
    cached_count = static_cast<unsigned int>(samples.size());
    samples.clear();
    targets.clear();
    return true;
}

bool VTreeContinuousBase::uncache()
{
    if (caching_directory.inq_length() == 0 || cached_count == 0)
        return true;
    // Collected apart from the node, so a file that breaks off halfway leaves samples, targets and
    // cached_count as they were.
    std::vector<VArray> xs;
    std::vector<double> ys;
    try {
        VFile f(inq_cache_file_name(), VFile::READ);
        for (unsigned int i = 0; i < cached_count; ++i) {
            VArray x;
            double y = 0;
            if (!f.read(&x) || !f.read(&y)) {
                VWarn(VString("VTreeContinuousBase::uncache -- could not read ") + inq_cache_file_name()
                      + VString("\n"));
                return false;
            }
            xs.push_back(std::move(x));
            ys.push_back(y);
        }
    } catch (const VException&) {
        VWarn(VString("VTreeContinuousBase::uncache -- could not open ") + inq_cache_file_name() + VString("\n"));
        return false;
    }
    samples.insert(samples.end(), xs.begin(), xs.end());
    targets.insert(targets.end(), ys.begin(), ys.end());
    // From here the file counts as empty although it stays on disk; otherwise its samples would be
    // counted twice and read again.
    cached_count = 0;
    return true;
}

void VTreeContinuousBase::cache_all()
{
    if (left) {
        left->cache();
        right->cache();
    } else {
        cache();
    }
}

// A leaf is refitted and cached before its record is written, because the record stores the
// Gaussian and cached_count. The samples themselves are not in it, so without a caching directory
// they are not saved.
bool VTreeContinuousBase::write_to_file(VFile* file)
{
    if (!left) {
        uncache();
        compute_node_distribution();
        cache();
    }
    bool ok = write_gate(file) && file->write(!left) && file->write(dimensionality) && file->write(no_data_to_split)
              && file->write(min_variance) && file->write(node_id) && file->write(constant_flag)
              && file->write(caching_directory) && file->write(cached_count) && file->write(sample_count);
    if (!ok)
        return false;
    if (!left)
        return file->write(distribution);
    return left->write_to_file(file) && right->write_to_file(file);
}

bool VTreeContinuousBase::read_from_file(VFile* file)
{
    return read_record(file, 1);
}

// The root has depth 1. The limit bounds the recursion, so a damaged file cannot nest calls
// without end.
bool VTreeContinuousBase::read_record(VFile* file, int depth)
{
    if (depth > s_max_depth) {
        VWarn("VTreeContinuousBase::read_from_file -- the tree is nested too deeply\n");
        return false;
    }
    samples.clear();
    targets.clear();
    left.reset();
    right.reset();
    bool leaf = true;
    if (!(read_gate(file) && file->read(&leaf) && file->read(&dimensionality) && file->read(&no_data_to_split)
          && file->read(&min_variance) && file->read(&node_id) && file->read(&constant_flag)
          && file->read(&caching_directory) && file->read(&cached_count) && file->read(&sample_count)))
        return false;
    // Nodes made later must not receive a loaded id, since the id names the cache file.
    raise_counter_above(node_id);
    if (leaf) {
        if (!file->read(&distribution))
            return false;
        distribution_current = true;
        return true;
    }
    // new_node passes on the settings just read; each child's provisional id is then replaced by
    // the one in its record.
    left = new_node();
    right = new_node();
    left->parent = this;
    right->parent = this;
    return left->read_record(file, depth + 1) && right->read_record(file, depth + 1);
}

// Only the two direct children need a new parent pointer, as deeper nodes point at child objects
// that do not move. Fields outside the file record, such as verbose_flag, keep this node's values,
// and so does its own parent.
void VTreeContinuousBase::take_tree(VTreeContinuousBase& o)
{
    distribution = o.distribution;
    distribution_current = o.distribution_current;
    samples = std::move(o.samples);
    targets = std::move(o.targets);
    dimensionality = o.dimensionality;
    no_data_to_split = o.no_data_to_split;
    min_variance = o.min_variance;
    left = std::move(o.left);
    right = std::move(o.right);
    if (left) {
        left->parent = this;
        right->parent = this;
    }
    node_id = o.node_id;
    constant_flag = o.constant_flag;
    caching_directory = o.caching_directory;
    cached_count = o.cached_count;
    sample_count = o.sample_count;
}

}  // namespace HLXVisionLib
