// The lip finder's data files over arbitrary bytes: the first byte picks
// one of its eight files (the four shape mixtures, the open and the closed
// transitions, the colour mixtures, the transition mixture), the rest
// replaces that file among a valid set in the given folder; the engine's
// init must answer true or false without crashing or allocating by a count
// the file claims. An engine that accepts the files refines a small drawn
// mouth, which must keep the number of points and give finite mouth points.
// Shared by the libFuzzer harness and the regression test over its corpus.
#pragma once

#include "fuzz/fuzz_support.h"

#include "HLXFaceLib/Lips/VLipFinder.h"
#include "HLXFaceLib/Lips/VLipFinderFeatureModels.h"
#include "tests/HLXFaceLib/Lips/LipModelSupport.h"

#include <QtGlobal>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fuzz_lip_models_detail {

using namespace HLXVisionLib;

inline std::vector<std::string> file_names()
{
    std::vector<std::string> names;
    for (const VString& n : HLXFaceLib::VLipFinderFeatureModels::s_file_names(100, 80))
        names.push_back(n.to_std_string());
    for (const VString& n : HLXFaceLib::VLipFinder::s_transition_file_names(100, 80))
        names.push_back(n.to_std_string());
    return names;
}

inline std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The valid files' bytes by name, written into folder once.
inline const std::map<std::string, std::string>& valid_files(const std::string& folder)
{
    static std::map<std::string, std::map<std::string, std::string>> by_folder;
    std::map<std::string, std::string>& files = by_folder[folder];
    if (files.empty()) {
        fuzz_support::check(liptest::write_lip_data(VString(folder), 100, 80));
        for (const std::string& n : file_names())
            files[n] = read_all(folder + "/" + n);
    }
    return files;
}

// A mouth drawn flat into a 160 x 120 grey-on-grey picture.
inline void refine_once(HLXFaceLib::VLipFinder& finder)
{
    std::vector<unsigned char> bytes(120 * 160 * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(120 + (i * 7) % 50);
    const VImage image(bytes.data(), 120, 160, 3);
    VPoint2DVec points = VPoint2DVec::zeros_point_vec(77);
    const VPoint2DVec c = liptest::canonical_mouth(6.0);
    for (unsigned int i = 59; i <= 76; ++i)
        points[i] = VPoint2D(30 + c[i].x, 20 + c[i].y);
    for (const bool open : {true, false}) {
        const VPoint2DVec out = finder.find_lip_contours(image, points, open);
        fuzz_support::check(out.inq_no_points() == 77);
        for (unsigned int i = 59; i <= 76; ++i)
            fuzz_support::check(std::isfinite(out[i].x) && std::isfinite(out[i].y));
    }
}

}  // namespace fuzz_lip_models_detail

inline void fuzz_lip_models_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_lip_models_one(const uint8_t* data, size_t size, const std::string& folder)
{
    using namespace fuzz_lip_models_detail;
    if (size == 0)
        return;
    const std::map<std::string, std::string>& valid = valid_files(folder);
    const std::vector<std::string> names = file_names();
    const std::string& target = names[data[0] % names.size()];
    fuzz_support::write_file(folder + "/" + target, data + 1, size - 1);
    {
        HLXFaceLib::VLipFinder finder(100, 80);
        if (finder.init(VString(folder)))
            refine_once(finder);
        HLXFaceLib::VLipFinderFeatureModels models(100, 80);
        models.init(VString(folder));
    }
    const std::string& good = valid.at(target);
    fuzz_support::write_file(folder + "/" + target, reinterpret_cast<const uint8_t*>(good.data()), good.size());
}
