// ZBaseNode: one node of a retouch-control tree: an identifier, the nodes
// below it (owned) and a hide mask. Sections, sliders, check boxes and combo
// boxes derive from it.
//
// The tree carries a hide state (bits built from the face's flags by
// BeautySliders::update_sliders_shown); a node is hidden when its own mask or
// that of any node above it shares a bit with the state.
#pragma once

#include <memory>
#include <vector>

class ZSectionNode;

class ZBaseNode
{
public:
    explicit ZBaseNode(int id);
    virtual ~ZBaseNode();
    ZBaseNode(const ZBaseNode&) = delete;
    ZBaseNode& operator=(const ZBaseNode&) = delete;

    int inq_id() const { return id; }
    ZBaseNode* inq_parent() const { return parent; }
    int inq_no_children() const { return static_cast<int>(children.size()); }
    // The i-th child; null outside 0 .. inq_no_children() - 1.
    ZBaseNode* inq_child(int i) const;
    // Takes the node as the last child; answers it (null for a null node).
    ZBaseNode* add_child(std::unique_ptr<ZBaseNode> child);

    // This node or the first one below it, depth first, with the identifier;
    // null when there is none.
    ZBaseNode* find_node_with_id(int node_id);
    const ZBaseNode* find_node_with_id(int node_id) const;

    unsigned inq_hide_mask() const { return hide_mask; }
    void set_hide_mask(unsigned mask) { hide_mask = mask; }
    // Hidden under the tree's hide state (see above).
    bool inq_is_hidden(unsigned hide_state) const;

    // The nearest section at or above this node, or null.
    const ZSectionNode* inq_section() const;
    // That section's identifier, 0 outside every section.
    int inq_section_id() const;
    // True when every section at or above the node is enabled.
    bool inq_sections_enabled() const;

    // The node's own value back to its default, then every child's.
    void reset();

protected:
    // The node's own value back to its default; nothing for a plain node.
    virtual void reset_value() {}

private:
    int id;
    unsigned hide_mask = 0;
    ZBaseNode* parent = nullptr;
    std::vector<std::unique_ptr<ZBaseNode>> children;
};
