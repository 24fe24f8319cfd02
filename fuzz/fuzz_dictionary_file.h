// Feeds arbitrary bytes to the visual-word dictionary file reader
// (VWordsBase::load_dictionary_from_file). The first byte chooses a
// dictionary with whitening (odd) or without (even), the rest is the file.
// A refused file leaves the dictionary as it was; an accepted one gives
// centres of the configured shape, whitening statistics when whitening is on,
// and words within range for a column of the feature length. Shared by the
// libFuzzer harness and the regression test over its corpus. Any
// inconsistency aborts.
#pragma once

#include "fuzz/fuzz_support.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Features/VWordsDenseSift.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <string>

inline QtMessageHandler fuzz_dictionary_silence()
{
    return qInstallMessageHandler(fuzz_support::quiet_messages);
}

// A dense-SIFT dictionary of 3 words over features of 4 values, so that
// small files can hold a whole dictionary.
inline void fuzz_dictionary_file_one(const uint8_t* data, size_t size, const std::string& path)
{
    using namespace HLXVisionLib;
    using fuzz_support::check;
    if (size == 0)
        return;
    VWordsDenseSift words(3);
    words.feature_length = 4;
    words.whitening_flag = (data[0] & 1) != 0;
    VArray start = VArray::zeros_array(4, 3);
    start.inq_data_ptr()[5] = 1.0;
    words.kmeans.set_cluster_centers(start);
    fuzz_support::write_file(path, data + 1, size - 1);
    if (!words.load_dictionary_from_file(VString(path.c_str()))) {
        check(words.kmeans.inq_all_cluster_centers() == start);
        return;
    }
    const VArray centres = words.kmeans.inq_all_cluster_centers();
    check(centres.inq_no_rows() == 4 && centres.inq_no_cols() == 3);
    if (words.whitening_flag)
        check(words.whitening_means.inq_no_elements() == 4 && words.whitening_deviations.inq_no_elements() == 4);
    VArray column = VArray::zeros_array(4, 1);
    const VArray label = words.kmeans.reduce_dim(column);
    check(label.inq_no_elements() == 1);
    check(label.inq_data_ptr()[0] >= -1.0 && label.inq_data_ptr()[0] < 3.0);
}
