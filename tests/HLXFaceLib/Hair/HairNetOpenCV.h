// The hair network's stack rebuilt in OpenCV's dnn module from the weights
// of a network copy, layer by layer (pooling without ceil mode), and the
// input tensor as an NCHW blob: the outside reference of the forward pass,
// shared by its test and its benchmark.
#pragma once

#include "HLXFaceLib/Hair/HairNetInstance.h"

#include <dlib/dnn.h>

#include <opencv2/dnn.hpp>

#include <string>
#include <vector>

namespace hairtest {

inline cv::dnn::Net opencv_stack(const std::vector<HLXFaceLib::HairNetInstance::Convolution>& convs)
{
    cv::dnn::Net net;
    int index = 0;
    auto add = [&](const std::string& type, cv::dnn::LayerParams lp) {
        lp.type = type;
        lp.name = type + std::to_string(index++);
        net.addLayerToPrev(lp.name, lp.type, lp);
    };
    for (std::size_t i = 0; i < convs.size(); ++i) {
        const HLXFaceLib::HairNetInstance::Convolution& c = convs[i];
        cv::dnn::LayerParams lp;
        lp.set("kernel_size", static_cast<int>(c.side));
        lp.set("pad", static_cast<int>(c.pad));
        lp.set("stride", 1);
        lp.set("num_output", static_cast<int>(c.filters));
        lp.set("bias_term", true);
        const int wdims[] = {static_cast<int>(c.filters), static_cast<int>(c.inputs), static_cast<int>(c.side),
                             static_cast<int>(c.side)};
        lp.blobs.push_back(cv::Mat(4, wdims, CV_32F, const_cast<float*>(c.weights.data())).clone());
        lp.blobs.push_back(cv::Mat(1, static_cast<int>(c.filters), CV_32F, const_cast<float*>(c.biases.data())).clone());
        add("Convolution", lp);
        if (i + 1 == convs.size())
            break;
        add("ReLU", cv::dnn::LayerParams());
        if (i < 3) {
            cv::dnn::LayerParams pool;
            pool.set("pool", "max");
            pool.set("kernel_size", 2);
            pool.set("stride", 2);
            pool.set("pad", 0);
            pool.set("ceil_mode", false);
            add("Pooling", pool);
        }
    }
    return net;
}

// One sample of the tensor as a 1 x k x rows x cols blob.
inline cv::Mat input_blob(const dlib::tensor& t)
{
    const int dims[] = {1, static_cast<int>(t.k()), static_cast<int>(t.nr()), static_cast<int>(t.nc())};
    return cv::Mat(4, dims, CV_32F, const_cast<float*>(t.host())).clone();
}

}  // namespace hairtest
