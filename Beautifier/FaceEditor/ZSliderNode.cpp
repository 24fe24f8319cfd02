#include "Beautifier/FaceEditor/ZSliderNode.h"

#include <algorithm>

ZSliderNode::ZSliderNode(int node_id, int default_v, int min_v, int max_v) : ZBaseNode(node_id)
{
    set_limits(default_v, min_v, max_v);
}

void ZSliderNode::set_limits(int default_v, int min_v, int max_v)
{
    min_value = std::min(min_v, max_v);
    max_value = std::max(min_v, max_v);
    default_value = std::clamp(default_v, min_value, max_value);
    value = default_value;
}

void ZSliderNode::set_value(int v, unsigned stamp)
{
    value = v;
    timestamp = stamp;
}

int ZSliderNode::inq_effective_value() const
{
    return inq_sections_enabled() ? value : default_value;
}
