/*
 * Builds and searches a tree in which a node owns its children and holds a plain pointer up to its
 * parent. Searches by id and resets run down through the children, while the hide and section
 * queries climb the parent pointers, so their answers depend on add_child having linked the node.
 */
#include "Beautifier/FaceEditor/ZBaseNode.h"

#include "Beautifier/FaceEditor/ZSectionNode.h"

ZBaseNode::ZBaseNode(int node_id) : id(node_id) {}

ZBaseNode::~ZBaseNode() = default;

ZBaseNode* ZBaseNode::inq_child(int i) const
{
    if (i < 0 || i >= inq_no_children())
        return nullptr;
    return children[static_cast<size_t>(i)].get();
}

ZBaseNode* ZBaseNode::add_child(std::unique_ptr<ZBaseNode> child)
{
    if (!child)
        return nullptr;
    // The parent must be set before the move, which leaves child null.
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

ZBaseNode* ZBaseNode::find_node_with_id(int node_id)
{
    // The cast only takes off the const added here for sharing the search; this object was reached
    // as non-const.
    return const_cast<ZBaseNode*>(static_cast<const ZBaseNode*>(this)->find_node_with_id(node_id));
}

const ZBaseNode* ZBaseNode::find_node_with_id(int node_id) const
{
    if (id == node_id)
        return this;
    for (const auto& c : children)
        if (const ZBaseNode* found = c->find_node_with_id(node_id))
            return found;
    return nullptr;
}

bool ZBaseNode::inq_is_hidden(unsigned hide_state) const
{
    for (const ZBaseNode* n = this; n; n = n->parent)
        if ((n->hide_mask & hide_state) != 0)
            return true;
    return false;
}

const ZSectionNode* ZBaseNode::inq_section() const
{
    for (const ZBaseNode* n = this; n; n = n->parent)
        if (const auto* s = dynamic_cast<const ZSectionNode*>(n))
            return s;
    return nullptr;
}

int ZBaseNode::inq_section_id() const
{
    const ZSectionNode* s = inq_section();
    return s ? s->inq_id() : 0;
}

bool ZBaseNode::inq_sections_enabled() const
{
    // The climb goes on past the nearest section, so a disabled outer section outweighs an enabled
    // inner one.
    for (const ZBaseNode* n = this; n; n = n->parent)
        if (const auto* s = dynamic_cast<const ZSectionNode*>(n))
            if (!s->inq_is_enabled())
                return false;
    return true;
}

void ZBaseNode::reset()
{
    reset_value();
    for (const auto& c : children)
        c->reset();
}
