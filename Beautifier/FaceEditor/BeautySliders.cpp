#include "Beautifier/FaceEditor/BeautySliders.h"

void BeautySliders::add_node(const ZSliderNode& node)
{
    if (ZSliderNode* old = find_node_with_id(node.inq_id()))
        *old = node;
    else
        nodes.push_back(node);
}

const ZSliderNode* BeautySliders::find_node_with_id(int id) const
{
    for (const ZSliderNode& n : nodes)
        if (n.inq_id() == id)
            return &n;
    return nullptr;
}

ZSliderNode* BeautySliders::find_node_with_id(int id)
{
    for (ZSliderNode& n : nodes)
        if (n.inq_id() == id)
            return &n;
    return nullptr;
}

void BeautySliders::reset_values()
{
    for (ZSliderNode& n : nodes)
        n.set_value(n.inq_default_value());
}
