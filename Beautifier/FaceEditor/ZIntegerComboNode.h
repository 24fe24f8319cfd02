// ZIntegerComboNode: a retouch control choosing one integer (spot threshold,
// hair recolour). Any integer is taken; negative ones mean "none" where the
// control's owner says so.
#pragma once

#include "Beautifier/FaceEditor/ZBaseNode.h"

class ZIntegerComboNode : public ZBaseNode
{
public:
    explicit ZIntegerComboNode(int id, int default_item = 0);

    int inq_item() const { return item; }
    int inq_default_item() const { return default_item; }
    unsigned inq_timestamp() const { return timestamp; }
    void set_item(int value, unsigned stamp);
    // The item reset() restores; the current item stays.
    void set_default_item(int value) { default_item = value; }

protected:
    void reset_value() override { item = default_item; }

private:
    int default_item;
    int item;
    unsigned timestamp = 0;
};
