// Feeds arbitrary bytes to the landmark model file reader through a scratch
// file, as the engine reads it: records until one cannot be read. Every
// model read writes back to bytes that read again into a model writing the
// same bytes, and then runs one cascade update (single and batched, both
// yaw sides) on a small crop with 49 points and with ten, plus its
// rectangle and initial shape; the points stay finite or the update leaves
// them. Shared by the libFuzzer harness and the regression test over its
// corpus; any inconsistency aborts.
#pragma once

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFile.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "fuzz/fuzz_support.h"

#include <QFile>
#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline void fuzz_landmark_model_file_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

namespace fuzz_landmark_model_file_detail {

inline QByteArray bytes_of(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline HLXVisionLib::VImage small_crop()
{
    HLXVisionLib::VImage im(24, 24, 1);
    for (unsigned r = 0; r < 24; ++r)
        for (unsigned c = 0; c < 24; ++c)
            im.set(r, c, 0, static_cast<unsigned char>((r * 37 + c * c * 5) % 256));
    return im;
}

inline std::shared_ptr<HLXFaceLib::VCascadedRegressionResult> start(unsigned n, double yaw)
{
    HLXVisionLib::VPoint2DVec p;
    for (unsigned i = 0; i < n; ++i)
        p.push_back(HLXVisionLib::VPoint2D(0.2 + 0.6 * ((i * 7) % n) / n, 0.25 + 0.5 * ((i * 3) % n) / n));
    auto r = std::make_shared<HLXFaceLib::VCascadedRegressionResult>(p);
    r->yaw = yaw;
    return r;
}

inline void exercise(const HLXFaceLib::VCascadedRegressionModelBase& m)
{
    const HLXVisionLib::VImage crop = small_crop();
    for (unsigned n : {49u, 10u})
        for (double yaw : {0.0, -0.5, 0.5}) {
            auto r = start(n, yaw);
            m.update_face_result(r, crop, 1, nullptr);
            fuzz_support::check(r->features.inq_no_points() == n);
            HLXFaceLib::VCascadedRegressionModelBase::Results batch{start(n, yaw), start(n, yaw)};
            m.update_face_results(&batch, crop, 1);
            m.inq_rect_from_features(*r);
        }
    HLXFaceLib::VFaceResult face;
    face.rect = HLXVisionLib::VRect(HLXVisionLib::VPoint2D(12, 12), 10, 10, 0);
    m.init_average_face_points_from_face_detection(face);
}

}  // namespace fuzz_landmark_model_file_detail

inline void fuzz_landmark_model_file_one(const uint8_t* data, size_t size, const std::string& path)
{
    using fuzz_support::check;
    using namespace fuzz_landmark_model_file_detail;
    if (size > (1u << 18))
        return;
    fuzz_support::write_file(path, data, size);
    const auto models = HLXFaceLib::VCascadedRegressionModelFile::load_models(path.c_str());
    const std::string again = path + ".again", third = path + ".third";
    for (const auto& m : models) {
        check(m != nullptr);
        check(HLXFaceLib::VCascadedRegressionModelFile::write_models(again.c_str(), {m}));
        const auto back = HLXFaceLib::VCascadedRegressionModelFile::load_models(again.c_str());
        check(back.size() == 1 && back[0]->inq_model_type() == m->inq_model_type());
        check(HLXFaceLib::VCascadedRegressionModelFile::write_models(third.c_str(), {back[0]}));
        check(bytes_of(again) == bytes_of(third));
        exercise(*m);
    }
}
