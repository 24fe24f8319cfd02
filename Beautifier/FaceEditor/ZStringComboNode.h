// ZStringComboNode: a retouch control choosing one named item (a skin
// texture, catch light, contact lens or makeup file). The default is no
// choice (an empty string).
#pragma once

#include "Beautifier/FaceEditor/ZBaseNode.h"

#include <QString>

class ZStringComboNode : public ZBaseNode
{
public:
    explicit ZStringComboNode(int id);

    const QString& inq_string() const { return item; }
    unsigned inq_timestamp() const { return timestamp; }
    void set_item(const QString& value, unsigned stamp);

protected:
    void reset_value() override { item.clear(); }

private:
    QString item;
    unsigned timestamp = 0;
};
