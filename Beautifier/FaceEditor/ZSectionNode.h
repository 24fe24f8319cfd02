// ZSectionNode: a section of a retouch-control tree (shape, skin, eyes,
// teeth, hair, lighting, makeup, background). A disabled section takes its
// controls out of effect: their effective values are their defaults.
#pragma once

#include "Beautifier/FaceEditor/ZBaseNode.h"

class ZSectionNode : public ZBaseNode
{
public:
    // Enabled by default unless stated.
    explicit ZSectionNode(int id, bool enabled_by_default = true);

    bool inq_is_enabled() const { return enabled; }
    void set_is_enabled(bool on) { enabled = on; }
    bool inq_default_enabled() const { return default_enabled; }

protected:
    void reset_value() override { enabled = default_enabled; }

private:
    bool default_enabled;
    bool enabled;
};
