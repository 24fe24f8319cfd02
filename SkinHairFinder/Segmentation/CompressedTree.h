// A binary decision tree stored as one array of node records, the root
// first; a split node's second child is the record after its first child.
// Evaluation walks from the root: to the second child when the feature is
// strictly greater than the threshold, else (equal, smaller or not a
// number) to the first, and returns the leaf's value.
//
// Tree files (little-endian, no header) hold 6-byte records in
// breadth-first order: a signed 16-bit feature index (-1 for a leaf), then
// a 32-bit float (threshold or leaf value). The file ends exactly after the
// last record. Other negative indices read as large unsigned ones and are
// caught by the largest-index bound the reader records: callers compare
// inq_max_feature() with their vector length before evaluating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace SkinHair {

template <typename FeatureIndex, typename Threshold, typename Value>
class CompressedTree {
public:
    static constexpr FeatureIndex k_leaf = std::numeric_limits<FeatureIndex>::max();

    struct Node {
        FeatureIndex feature = k_leaf;
        Threshold value = 0;  // threshold of a split, output of a leaf
        uint64_t first_child = 0;
    };

    bool empty() const { return nodes.empty(); }
    size_t size() const { return nodes.size(); }
    const std::vector<Node>& inq_nodes() const { return nodes; }
    // The largest split feature index, -1 for a tree without splits or an
    // empty one. A vector must hold more entries than this.
    long inq_max_feature() const { return max_feature; }

    void clear()
    {
        std::vector<Node>().swap(nodes);
        max_feature = -1;
    }
    void append(const Node& node)
    {
        nodes.push_back(node);
        if (node.feature != k_leaf && long(node.feature) > max_feature)
            max_feature = long(node.feature);
    }
    void set_first_child(size_t node, uint64_t child) { nodes[node].first_child = child; }

    // The tree must not be empty; features must hold more than
    // inq_max_feature() values.
    Value evaluate(const float* features) const
    {
        const Node* node = nodes.data();
        while (node->feature != k_leaf)
            node = nodes.data() + node->first_child + (features[node->feature] > node->value ? 1 : 0);
        return Value(node->value);
    }
    Value evaluate(const std::vector<float>& features) const { return evaluate(features.data()); }

    // out[k] = trees[k].evaluate(features) for k < m, the m trees walked
    // side by side (each step's reads of the trees overlap). Every tree as
    // for evaluate.
    static void s_evaluate_many(const CompressedTree* trees, size_t m, const float* features, Value* out)
    {
        constexpr size_t group = 8;
        for (size_t first = 0; first < m; first += group) {
            const size_t count = m - first < group ? m - first : group;
            const Node* at[group];
            const Node* root[group];
            for (size_t k = 0; k < count; ++k)
                at[k] = root[k] = trees[first + k].nodes.data();
            for (bool walking = true; walking;) {
                walking = false;
                for (size_t k = 0; k < count; ++k) {
                    const Node* node = at[k];
                    if (node->feature == k_leaf)
                        continue;
                    at[k] = root[k] + node->first_child + (features[node->feature] > node->value ? 1 : 0);
                    walking = true;
                }
            }
            for (size_t k = 0; k < count; ++k)
                out[first + k] = Value(at[k]->value);
        }
    }

private:
    std::vector<Node> nodes;
    long max_feature = -1;
};

using SpxTree = CompressedTree<unsigned short, float, float>;

// Classes of trees: class 0 skin, class 1 hair.
using forest = std::vector<std::vector<SpxTree>>;

// Reads one tree file into tree. False, with the tree emptied and its
// storage freed, when the file cannot be opened, ends inside a record or
// a pending child, or goes on after the last record.
bool load_compressed_tree(SpxTree& tree, const std::string& path);

}  // namespace SkinHair
