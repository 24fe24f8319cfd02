/*
 * Keeps the chosen integer, without a range check, and the stamp of its setting.
 */
#include "Beautifier/FaceEditor/ZIntegerComboNode.h"

ZIntegerComboNode::ZIntegerComboNode(int node_id, int default_value)
    : ZBaseNode(node_id), default_item(default_value), item(default_value)
{
}

void ZIntegerComboNode::set_item(int value, unsigned stamp)
{
    item = value;
    timestamp = stamp;
}
