// Shared by the slider tests: a control that records what the nodes tell
// it, the stored form of a tree as bytes, and small shape vectors.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderControlBase.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <string>
#include <vector>

namespace slidertest {

// Records every slider_changed with the value the node held at the time,
// so a test can tell that the control heard of a change before it happened.
class RecordingControl : public KYBodySliderControlBase
{
public:
    struct Call {
        std::string name;
        double value;
        bool disabled;
        double value_at_call;  // the node's value when the control was told
    };

    void slider_changed(const HLXVisionLib::VString& name, double value, bool disabled) override
    {
        const KYBodySliderBase* node = tree != nullptr ? tree->inq_slider(name) : nullptr;
        calls.push_back({name.to_std_string(), value, disabled, node != nullptr ? node->slider_value : -1.0});
    }

    // The tree whose nodes' values are looked up at each call.
    const KYBodySliderBase* tree = nullptr;
    std::vector<Call> calls;
};

inline QByteArray tree_bytes(const KYBodySliderBase* root)
{
    ZData data;
    {
        ZWMemory out(&data);
        KYBodySliderBase::write_slider_tree(out, root);
    }
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

// Reads one record from the bytes; good receives whether the stream is
// still good afterwards and left the bytes not consumed.
inline std::unique_ptr<KYBodySliderBase> read_tree(const QByteArray& bytes, bool* good = nullptr,
                                                   int* left = nullptr)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory in(data);
    std::unique_ptr<KYBodySliderBase> root(KYBodySliderBase::new_sliders_from_stream(in, nullptr));
    if (good != nullptr)
        *good = in.is_good();
    if (left != nullptr)
        *left = in.inq_nbytes_left();
    return root;
}

// n x 1 column of the values.
inline HLXVisionLib::VArray column(const std::vector<double>& values)
{
    return HLXVisionLib::VArray(values);
}

inline std::vector<double> values_of(const HLXVisionLib::VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

// Runs a Python script with the numpy interpreter; the lines it prints.
// Empty (and the test should skip) when there is no Python.
inline QList<QByteArray> python_lines(const char* script, const QByteArray& input = QByteArray())
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        return {};
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", script}, input);
    if (r.code != 0)
        return {QByteArray("error: ") + QByteArray::fromStdString(r.err)};
    return QByteArray::fromStdString(r.out).trimmed().split('\n');
}

}  // namespace slidertest
