// Feeds arbitrary bytes to the face detector's reader of one bank file
// (VMultiViewFaceDLib::s_read_detector_file), then to its verifier network's
// (VFaceVerifierNetwork::load). A refused file gives a VException naming
// the path and nothing else; an accepted bank file holds 1 to 16 filters
// and scans a small picture, an accepted verifier scores a patch with a
// finite number. Shared by the libFuzzer harness and the regression test
// over its corpus; any inconsistency aborts.
#pragma once

#include "HLXFaceLib/Detection/VFaceVerifierNetwork.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXVisionLib/Base/VException.h"
#include "fuzz/fuzz_support.h"

#include <dlib/array2d.h>

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline void fuzz_face_detector_files_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// The bytes as the verifier network's file at path.
inline void fuzz_face_verifier_file_one(const std::string& path)
{
    using fuzz_support::check;
    HLXFaceLib::VFaceVerifierNetwork verifier;
    try {
        verifier.load(HLXVisionLib::VString(path));
    } catch (const HLXVisionLib::VException& e) {
        check(std::string(e.what()).find(path) != std::string::npos);
        check(!verifier.inq_is_loaded());
        return;
    }
    check(verifier.inq_is_loaded());
    dlib::matrix<unsigned char> patch(HLXFaceLib::VFaceVerifierNetwork::s_input_side,
                                      HLXFaceLib::VFaceVerifierNetwork::s_input_side);
    for (long r = 0; r < patch.nr(); ++r)
        for (long c = 0; c < patch.nc(); ++c)
            patch(r, c) = static_cast<unsigned char>((r * 7 + c * 3) & 255);
    check(std::isfinite(verifier.inq_score(patch)));
}

// path: a scratch file the input is written to.
inline void fuzz_face_detector_files_one(const uint8_t* data, size_t size, const std::string& path)
{
    using fuzz_support::check;
    if (size > (1u << 21))
        return;
    fuzz_support::write_file(path, data, size);
    fuzz_face_verifier_file_one(path);
    if (size > (1u << 20))
        return;
    HLXFaceLib::VFaceDetectorComponent::Detector detector;
    try {
        detector = HLXFaceLib::VMultiViewFaceDLib::s_read_detector_file(HLXVisionLib::VString(path));
    } catch (const HLXVisionLib::VException& e) {
        check(std::string(e.what()).find(path) != std::string::npos);
        return;
    }
    check(detector.num_detectors() >= 1 && detector.num_detectors() <= 16);
    // A grey ramp of 96 x 96 pixels.
    dlib::array2d<unsigned char> picture(96, 96);
    for (long r = 0; r < picture.nr(); ++r)
        for (long c = 0; c < picture.nc(); ++c)
            picture[r][c] = static_cast<unsigned char>((r * 3 + c * 5) & 255);
    std::vector<dlib::rect_detection> found;
    detector(picture, found, -1.0);
    for (const dlib::rect_detection& d : found)
        check(d.weight_index < detector.num_detectors());
}
