/*
 * Feeds the word dictionary from one dense SIFT object: ini_descriptors runs it over an image, and
 * extract_descriptor then reads single pixels from that last run.
 */
#include "HLXVisionLib/Features/VWordsDenseSift.h"

namespace HLXVisionLib {

VWordsDenseSift::VWordsDenseSift(unsigned int clusters) : dense_sift(std::make_unique<VTopoSIFT>())
{
    ini_kmeans_settings(clusters);
    feature_length = 128;
    whitening_flag = false;
}

VWordsDenseSift::~VWordsDenseSift() = default;

bool VWordsDenseSift::ini_descriptors(const VArray& image)
{
    return dense_sift->compute(image);
}

VArray VWordsDenseSift::extract_descriptor(int x, int y)
{
    return dense_sift->inq_descriptor(x, y);
}

}  // namespace HLXVisionLib
