#include "Beautifier/FaceEditor/ZSliderNode.h"

#include <algorithm>
#include <cstdlib>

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
    // Beyond the range up to three times the range's largest magnitude (the
    // most any control asks for); a damaged project's value stops there.
    const long long reach = 3LL * std::max(std::llabs(min_value), std::llabs(max_value));
    value = int(std::clamp<long long>(v, -reach, reach));
    timestamp = stamp;
}

int ZSliderNode::inq_effective_value() const
{
    return inq_sections_enabled() ? value : default_value;
}
