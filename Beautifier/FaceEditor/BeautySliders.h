// BeautySliders: the face editor's retouch controls, found by identifier.
//
// This is the least control tree: a flat list of slider nodes.
#pragma once

#include "Beautifier/FaceEditor/ZSliderNode.h"

#include <cstddef>
#include <vector>

class BeautySliders
{
public:
    // Adds a node, or replaces the one with its identifier.
    void add_node(const ZSliderNode& node);
    // The node with that identifier, or null.
    const ZSliderNode* find_node_with_id(int id) const;
    ZSliderNode* find_node_with_id(int id);
    int inq_no_nodes() const { return static_cast<int>(nodes.size()); }
    const ZSliderNode& inq_node(int i) const { return nodes[static_cast<std::size_t>(i)]; }
    // Every node back to its default.
    void reset_values();

private:
    std::vector<ZSliderNode> nodes;
};
