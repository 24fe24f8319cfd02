/*
 * Starts a section in its default state, which reset() later restores.
 */
#include "Beautifier/FaceEditor/ZSectionNode.h"

ZSectionNode::ZSectionNode(int node_id, bool enabled_by_default)
    : ZBaseNode(node_id), default_enabled(enabled_by_default), enabled(enabled_by_default)
{
}
