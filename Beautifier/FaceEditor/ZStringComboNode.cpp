/*
 * Keeps the chosen string, unchecked, and the stamp of its setting.
 */
#include "Beautifier/FaceEditor/ZStringComboNode.h"

ZStringComboNode::ZStringComboNode(int node_id) : ZBaseNode(node_id) {}

void ZStringComboNode::set_item(const QString& value, unsigned stamp)
{
    item = value;
    timestamp = stamp;
}
