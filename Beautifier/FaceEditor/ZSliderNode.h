// ZSliderNode: one retouch control of the face editor: its identifier, its
// value, default and range.
#pragma once

class ZSliderNode
{
public:
    ZSliderNode(int id, int default_value, int min_value, int max_value);

    int inq_id() const { return id; }
    int inq_value() const { return value; }
    int inq_default_value() const { return default_value; }
    int inq_max_value() const { return max_value; }
    int inq_min_value() const { return min_value; }
    // Limited to the range.
    void set_value(int v);

private:
    int id;
    int value;
    int default_value;
    int min_value;
    int max_value;
};
