/*
 * Grows a classification tree online: add_data carries a sample to a leaf and stores it there, and
 * at intervals split tries to replace the leaf by two children. The derived kind supplies the gate
 * through train and left_or_right, and its nodes through new_node. samples and labels run in
 * parallel; in a leaf with a caching directory some of them may sit in a file, counted by
 * cached_count, so code that needs the whole set calls uncache first. The distribution is refitted
 * lazily, with distribution_current telling whether it is up to date. Writing and reading walk the
 * tree in pre-order.
 */
#include "HLXVisionLib/Learning/VTreeDiscreteBase.h"

#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace HLXVisionLib {

unsigned int VTreeDiscreteBase::m_node_counter = 0;

namespace {

// Puts a 1 above the features so that the gate's first weight acts as an offset: (4, 5) becomes
// (1, 4, 5).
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

VTreeDiscreteBase::VTreeDiscreteBase(unsigned int classes, unsigned int to_split)
    : no_classes(classes), no_data_to_split(to_split)
{
    n_labels = classes;
    node_id = m_node_counter;
    // The counter stops at the largest unsigned value; wrapping to 0 would hand out the earliest
    // ids again.
    if (m_node_counter < std::numeric_limits<unsigned int>::max())
        ++m_node_counter;
}

VTreeDiscreteBase::~VTreeDiscreteBase() = default;

void VTreeDiscreteBase::raise_counter_above(unsigned int id)
{
    const unsigned int next = id < std::numeric_limits<unsigned int>::max() ? id + 1 : id;
    if (m_node_counter < next)
        m_node_counter = next;
}

// Integer division, held at 1 or more because add_data takes a remainder by it. A setting of 100
// gives 20, so splits are tried at 100, 120 and 140 samples; 103 also gives 20, and the first try
// then comes at 120; 3 gives 1.
unsigned int VTreeDiscreteBase::split_period() const
{
    return no_data_to_split / 5 > 0 ? no_data_to_split / 5 : 1;
}

bool VTreeDiscreteBase::train_classifier(const VArray& data, const VArray& y, unsigned int no_labels)
{
    const unsigned int n = data.inq_no_cols();
    if (data.inq_no_dims() > 2 || y.inq_no_elements() != n) {
        VWarn("VTreeDiscreteBase::train_classifier -- the labels must hold one value per sample\n");
        return false;
    }
    no_classes = no_labels;
    n_labels = no_labels;
    dimensionality = data.inq_no_rows();
    for (unsigned int i = 0; i < n; ++i) {
        // The range is tested before the cast because converting a double that does not fit is
        // undefined in C++; NaN fails the test too. Such labels become no_classes, which a leaf
        // refuses, while 1.9 counts as class 1.
        const double l = y.inq_data_ptr()[i];
        // A negative or huge label is outside every class.
        const unsigned int k = l >= 0 && l < 4294967295.0 ? static_cast<unsigned int>(l) : no_classes;
        add_data(data.inq_col(i), k);
    }
    return true;
}

bool VTreeDiscreteBase::add_data(const VArray& x, unsigned int label)
{
    ++sample_count;
    // The first sample fixes the feature count, constant excluded. With constant_flag set, a child
    // receives columns that already carry the 1, so 4 rows there and 3 rows at the root both give
    // 3.
    if (dimensionality == 0)
        dimensionality = x.inq_no_rows() - (parent != nullptr && constant_flag && x.inq_no_rows() > 0 ? 1 : 0);
    const bool at_root_with_constant = parent == nullptr && constant_flag;
    if (left) {
        const VArray xc = at_root_with_constant ? with_constant(x) : x;
        return left_or_right(xc) ? right->add_data(xc, label) : left->add_data(xc, label);
    }
    const unsigned int expected = dimensionality + (constant_flag && !at_root_with_constant ? 1 : 0);
    if (!is_column(x) || x.inq_no_rows() != expected) {
        VWarn("VTreeDiscreteBase::add_data -- the data must be a column vector of the correct dimensionality\n");
        --sample_count;
        return false;
    }
    if (label >= no_classes) {
        VWarn("VTreeDiscreteBase::add_data -- the world value is invalid\n");
        --sample_count;
        return false;
    }
    samples.push_back(at_root_with_constant ? with_constant(x) : x);
    labels.push_back(label);
    // The count includes cached samples, so a leaf whose data are on disk still reaches its next
    // split attempt. Between attempts the distribution is only marked stale, which spares a refit
    // per sample.
    const unsigned int n = inq_no_data();
    if (n >= no_data_to_split && n % split_period() == 0)
        split();
    else
        distribution_current = false;
    return true;
}

void VTreeDiscreteBase::compute_node_distribution()
{
    uncache();
    distribution.fit_bayes_uniform_prior(labels, no_classes);
    distribution_current = true;
}

void VTreeDiscreteBase::split()
{
    uncache();
    VPrint("Splitting node %d\n", node_id);
    compute_node_distribution();
    if (distribution.inq_max_prob() > max_prob_threshold)
        return;
    train();
    const size_t n = samples.size();
    std::vector<bool> goes_right(n);
    size_t R = 0;
    for (size_t i = 0; i < n; ++i) {
        goes_right[i] = left_or_right(samples[i]);
        R += goes_right[i] ? 1 : 0;
    }
    // A gate that sends all samples one way would leave a child empty, so the node stays a leaf,
    // keeps its data and can try again one period later.
    if (R == 0 || R == n)
        return;
    left = new_node();
    right = new_node();
    // Parents are linked before any sample goes down, because add_data looks at parent to tell
    // whether the constant is already in the column.
    left->parent = this;
    right->parent = this;
    left->set_caching_directory(caching_directory);
    right->set_caching_directory(caching_directory);
    for (size_t i = 0; i < n; ++i)
        (goes_right[i] ? right : left)->add_data(samples[i], labels[i]);
    left->cache();
    right->cache();
    samples.clear();
    labels.clear();
}

const VProbModelCat& VTreeDiscreteBase::inq_distribution(const VArray& x)
{
    VTreeDiscreteBase* node = this;
    // A root that is still a leaf has no gate to evaluate, so the constant is added only when
    // there are children.
    const VArray xc = parent == nullptr && constant_flag && left ? with_constant(x) : x;
    while (node->left)
        node = node->left_or_right(xc) ? node->right.get() : node->left.get();
    if (!node->distribution_current)
        node->compute_node_distribution();
    return node->distribution;
}

VArray VTreeDiscreteBase::classify_one(const VArray& x)
{
    if (!is_column(x) || x.inq_no_rows() != dimensionality) {
        VWarn("VTreeDiscreteBase::classify_one -- the data must be a column vector of the correct dimensionality\n");
        return VArray();
    }
    const VArray& p = inq_distribution(x).inq_probabilities();
    return VArray(p.inq_data_ptr(), p.inq_no_elements(), 1);
}

bool VTreeDiscreteBase::set_caching_directory(const VString& dir)
{
    if (dir.inq_length() == 0) {
        caching_directory = VString();
        return true;
    }
    if (!VDir::exists(dir)) {
        VWarn("VTreeDiscreteBase::set_caching_directory -- the specified directory does not exist\n");
        caching_directory = VString();
        return false;
    }
    caching_directory = VDir::inq_abs_dir_name(dir);
    return true;
}

// The name is joined straight to the directory, which must therefore end in a separator. Ids are
// padded to four digits and may grow longer: 7 gives cache_0007.bin, 12345 gives cache_12345.bin.
VString VTreeDiscreteBase::inq_cache_file_name() const
{
    char name[40];
    std::snprintf(name, sizeof name, "cache_%4.4u.bin", node_id);
    return caching_directory + VString(name);
}

bool VTreeDiscreteBase::cache()
{
    if (caching_directory.inq_length() == 0 || samples.empty())
        return true;
    // Samples already in the file are fetched first, because the file is then written anew with
    // the whole set. If that fetch fails, the file is not opened for writing and the samples in
    // memory stay there.
    if (!uncache())
        return false;
    try {
        VFile f(inq_cache_file_name(), VFile::WRITE);
        bool ok = true;
        for (size_t i = 0; i < samples.size() && ok; ++i)
            ok = f.write(samples[i]) && f.write(labels[i]);
        f.close();
        if (!ok) {
            VWarn(VString("VTreeDiscreteBase::cache -- could not write ") + inq_cache_file_name() + VString("\n"));
            return false;
        }
    } catch (const VException&) {
        VWarn(VString("VTreeDiscreteBase::cache -- could not open ") + inq_cache_file_name() + VString("\n"));
        return false;
    }
    cached_count = static_cast<unsigned int>(samples.size());
    samples.clear();
    labels.clear();
    return true;
}

bool VTreeDiscreteBase::uncache()
{
    if (caching_directory.inq_length() == 0 || cached_count == 0)
        return true;
    // Filling separate lists and appending them together keeps samples and labels the same length
    // when the file breaks off midway.
    std::vector<VArray> xs;
    std::vector<unsigned int> ks;
    try {
        VFile f(inq_cache_file_name(), VFile::READ);
        for (unsigned int i = 0; i < cached_count; ++i) {
            VArray x;
            unsigned int k = 0;
            if (!f.read(&x) || !f.read(&k)) {
                VWarn(VString("VTreeDiscreteBase::uncache -- could not read ") + inq_cache_file_name()
                      + VString("\n"));
                return false;
            }
            xs.push_back(std::move(x));
            ks.push_back(k);
        }
    } catch (const VException&) {
        VWarn(VString("VTreeDiscreteBase::uncache -- could not open ") + inq_cache_file_name() + VString("\n"));
        return false;
    }
    samples.insert(samples.end(), xs.begin(), xs.end());
    labels.insert(labels.end(), ks.begin(), ks.end());
    cached_count = 0;
    return true;
}

void VTreeDiscreteBase::cache_all()
{
    if (left) {
        left->cache();
        right->cache();
    } else {
        cache();
    }
}

bool VTreeDiscreteBase::write_to_file(VFile* file)
{
    // A leaf refits from its full data and then caches again, so that the cached_count written
    // below matches the cache file. The record carries the distribution, not the samples.
    if (!left) {
        uncache();
        compute_node_distribution();
        cache();
    }
    const bool ok = write_gate(file) && file->write(!left) && file->write(dimensionality)
                    && file->write(no_data_to_split) && file->write(max_prob_threshold) && file->write(node_id)
                    && file->write(constant_flag) && file->write(caching_directory) && file->write(cached_count)
                    && file->write(sample_count);
    if (!ok)
        return false;
    if (!left)
        return file->write(distribution);
    return left->write_to_file(file) && right->write_to_file(file);
}

bool VTreeDiscreteBase::read_from_file(VFile* file)
{
    return read_record(file, 1);
}

bool VTreeDiscreteBase::read_record(VFile* file, int depth)
{
    // The root is read at depth 1. The limit bounds a recursion that is otherwise steered by the
    // leaf flags in the file.
    if (depth > s_max_depth) {
        VWarn("VTreeDiscreteBase::read_from_file -- the tree is nested too deeply\n");
        return false;
    }
    samples.clear();
    labels.clear();
    left.reset();
    right.reset();
    bool leaf = true;
    if (!(read_gate(file) && file->read(&leaf) && file->read(&dimensionality) && file->read(&no_data_to_split)
          && file->read(&max_prob_threshold) && file->read(&node_id) && file->read(&constant_flag)
          && file->read(&caching_directory) && file->read(&cached_count) && file->read(&sample_count)))
        return false;
    // Keeps nodes made later from receiving a loaded id, and with it the same cache file name.
    raise_counter_above(node_id);
    if (leaf) {
        if (!file->read(&distribution))
            return false;
        distribution_current = true;
        return true;
    }
    left = new_node();
    right = new_node();
    left->parent = this;
    right->parent = this;
    return left->read_record(file, depth + 1) && right->read_record(file, depth + 1);
}

void VTreeDiscreteBase::take_tree(VTreeDiscreteBase& o)
{
    distribution = o.distribution;
    distribution_current = o.distribution_current;
    samples = std::move(o.samples);
    labels = std::move(o.labels);
    dimensionality = o.dimensionality;
    no_data_to_split = o.no_data_to_split;
    max_prob_threshold = o.max_prob_threshold;
    left = std::move(o.left);
    right = std::move(o.right);
    // The moved children still point at o, which the caller may destroy afterwards, so both are
    // linked to this node instead.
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
