// ZCheckboxNode: an on/off retouch control (fix glasses, remove red eye).
#pragma once

#include "Beautifier/FaceEditor/ZBaseNode.h"

class ZCheckboxNode : public ZBaseNode
{
public:
    explicit ZCheckboxNode(int id, bool checked_by_default = false);

    bool inq_is_checked() const { return checked; }
    bool inq_default_checked() const { return default_checked; }
    unsigned inq_timestamp() const { return timestamp; }
    // The stamp is stored as given, even when the state stays the same.
    void set_is_checked(bool on, unsigned stamp);

protected:
    // Reached through ZBaseNode::reset(); the timestamp keeps the value of the last set_is_checked
    // call.
    void reset_value() override { checked = default_checked; }

private:
    bool default_checked;
    bool checked;
    unsigned timestamp = 0;
};
