#include "Beautifier/FaceEditor/ZSliderNode.h"

#include <algorithm>

ZSliderNode::ZSliderNode(int node_id, int default_v, int min_v, int max_v)
    : id(node_id), min_value(std::min(min_v, max_v)), max_value(std::max(min_v, max_v))
{
    default_value = std::clamp(default_v, min_value, max_value);
    value = default_value;
}

void ZSliderNode::set_value(int v)
{
    value = std::clamp(v, min_value, max_value);
}
