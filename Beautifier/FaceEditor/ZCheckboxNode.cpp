/*
 * Stores a check box's state together with the stamp its caller gives the change.
 */
#include "Beautifier/FaceEditor/ZCheckboxNode.h"

ZCheckboxNode::ZCheckboxNode(int node_id, bool checked_by_default)
    : ZBaseNode(node_id), default_checked(checked_by_default), checked(checked_by_default)
{
}

void ZCheckboxNode::set_is_checked(bool on, unsigned stamp)
{
    checked = on;
    timestamp = stamp;
}
