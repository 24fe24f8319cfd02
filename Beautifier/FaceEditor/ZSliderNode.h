// ZSliderNode: one retouch slider of the face editor: its identifier, its
// value, default and range, and the time stamp of the last change.
//
// A slider may hold sliders below it (a high-level slider such as 1961 over
// 1257 and 1258); BeautySliders::update_after_kyx_loaded brings such a
// slider to the rounded mean of the sliders below it after a face is read.
//
// A slider also carries the engine parameters it drives (the control table
// BeautySliders::init fills): each an index into the engine's parameter
// vector and a scale; the slider adds scale * effective value / 100 to it.
#pragma once

#include "Beautifier/FaceEditor/ZBaseNode.h"

#include <vector>

class ZSliderNode : public ZBaseNode
{
public:
    struct EngineParam
    {
        int index;
        double scale;
    };

    // The range is put in order and the default limited to it.
    ZSliderNode(int id, int default_value, int min_value, int max_value);

    int inq_value() const { return value; }
    int inq_default_value() const { return default_value; }
    int inq_max_value() const { return max_value; }
    int inq_min_value() const { return min_value; }
    unsigned inq_timestamp() const { return timestamp; }
    // The value as given, also beyond the range: the range is the track a
    // control shows by default, and some controls ask for more (the face
    // section's smile takes up to three times its largest value), which a
    // stored face keeps. Values beyond three times the range's largest
    // magnitude stop there.
    void set_value(int v, unsigned stamp = 0);
    // New default and range (as the constructor), the value back to the
    // default.
    void set_limits(int default_value, int min_value, int max_value);

    // The value while every section above the slider is enabled, else the
    // default (a disabled section has no effect).
    int inq_effective_value() const;

    void set_engine_params(std::vector<EngineParam> params) { engine_params = std::move(params); }
    const std::vector<EngineParam>& inq_engine_params() const { return engine_params; }

protected:
    void reset_value() override { value = default_value; }

private:
    int value = 0;
    int default_value = 0;
    int min_value = 0;
    int max_value = 0;
    unsigned timestamp = 0;
    std::vector<EngineParam> engine_params;
};
