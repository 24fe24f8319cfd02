/*
 * Turns filter-bank responses into word maps while keeping the bank only as long as it is needed.
 * ini_descriptors creates the bank on demand and fills it, and extract_descriptor reads from it.
 * Once assign_to_words has run the bank it also drops it, so ini_descriptors has to be called
 * again before the next extract_descriptor.
 */
#include "HLXVisionLib/Features/VWordsTexton.h"

#include "HLXVisionLib/Base/VWarn.h"

namespace HLXVisionLib {

VWordsTexton::VWordsTexton(unsigned int clusters)
{
    ini_kmeans_settings(clusters);
    feature_length = 17;
    whitening_flag = true;
}

VWordsTexton::~VWordsTexton() = default;

bool VWordsTexton::ini_descriptors(const VArray& image)
{
    if (!filter_bank)
        filter_bank = std::make_unique<VTopoFilterBank>();
    return filter_bank->compute(image);
}

VArray VWordsTexton::extract_descriptor(int x, int y)
{
    if (!filter_bank)
        return VArray();
    return filter_bank->inq_descriptor(x, y);
}

VArray VWordsTexton::assign_to_words(const VArray& image)
{
    if (kmeans.inq_cluster_center(0).inq_is_empty()) {
        VWarn("VWordsTexton::assign_to_words : Bag of words representation should be trained before used.\n");
        return VArray();
    }
    if (!ini_descriptors(image)) {
        filter_bank.reset();
        return VArray();
    }
    const VArray& responses = filter_bank->inq_descriptor_full();
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    VArray out;
    // Responses hold one column per pixel in row-major order: with cols = 4, row y = 2 takes
    // columns 8 to 11. Any other shape leaves the result empty.
    if (static_cast<int>(responses.inq_no_rows()) == feature_length && responses.inq_no_cols() == rows * cols) {
        out = VArray::zeros_array(rows, cols);
        for (unsigned int y = 0; y < rows; ++y) {
            const VArray words = words_of(responses.inq_cols(y * cols, y * cols + cols - 1));
            for (unsigned int x = 0; x < cols; ++x)
                *out.inq_data_ptr(y, x) = words.inq_data_ptr()[x];
        }
    }
    filter_bank.reset();
    return out;
}

}  // namespace HLXVisionLib
