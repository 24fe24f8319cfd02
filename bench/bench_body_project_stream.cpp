// Writing and reading the body objects of a project stream for a 24 MP
// photograph (a 6000 x 4000 JPEG of quality 90) with four persons, each
// original person with a skin map of the photograph's size, beside copying
// the stream's bytes. The full read decodes the photograph and builds its
// mip-map, and inflates and mip-maps the skin maps; the full write deflates
// the skin maps (zlib level 9). The framing alone (the container walking
// the objects and each object's payload taken into its own buffer, as the
// reader does before decoding) is measured beside the same copy.
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/BodyModelProjectStreamRead.h"
#include "BodySculpting/Project/BodyModelStreamRead.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Project/BodyProjectStreamTestWriter.h"

#include "bench/bench_photo.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using namespace BodySculpting;

const int W = 6000;
const int H = 4000;

struct Scene
{
    std::string folder;
    std::string file;
    std::unique_ptr<BodyModelProject> project;
    ZData stream;
    ZData stream_without_images;

    Scene()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_body_project_stream_XXXXXX";
        if (!mkdtemp(&pattern[0]))
            std::abort();
        folder = pattern;
        // The original files of the projects read go here too.
        setenv("TMPDIR", folder.c_str(), 1);
        file = folder + "/photo.jpg";
        if (!cv::imwrite(file, textured_photo(H, W), {cv::IMWRITE_JPEG_QUALITY, 90}))
            std::abort();

        project = std::make_unique<BodyModelProject>(HLXVisionLib::VImage());
        if (project->inq_image_data()->set_original_image(HLXVisionLib::VString(file.c_str())) != 0)
            std::abort();
        project->set_image_status(0);
        for (int i = 0; i < 4; ++i)
            project->add_new_body(bodytest::standing_model_at(300.0 * i, 5.0).get());
        project->inq_bone_priorities()->initialise_spines_to_back(true);
        // Skin probabilities that fall off from each person's column.
        for (unsigned int i = 0; i < 4; ++i) {
            HLXVisionLib::VImage probability(H, W, 1);
            unsigned char* p = probability.inq_data_ptr();
            const int centre = static_cast<int>(1000 + 1500 * i);
            for (int r = 0; r < H; ++r)
                for (int x = 0; x < W; ++x)
                    p[r * W + x] = static_cast<unsigned char>(std::max(0, 255 - std::abs(x - centre) / 4 - r / 64));
            SkinMap skin;
            skin.set_skin_probability(probability);
            project->inq_body_model(i)->set_skin_map(&skin);
        }
        project->initialise_warped_body_models(true);
        stream = bodytest::BodyProjectStreamTestWriter(project.get(), true).written();
        stream_without_images = bodytest::BodyProjectStreamTestWriter(project.get(), false).written();
    }

    ~Scene()
    {
        project.reset();
        QDir(QString::fromStdString(folder)).removeRecursively();
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// The container and the payloads, without decoding.
class PayloadsOnly : public ZBOFStreamReader
{
public:
    ZData inq_magic() const override { return ZData(); }
    int decode_object(ZRStream& in, unsigned short, int length) override
    {
        ZData payload;
        if (!BodyModelStreamRead::read_payload(in, length, &payload))
            return zbof_eos;
        total += payload.inq_nbytes();
        return zbof_ok;
    }
    long long total = 0;
};

void BM_ProjectStreamWrite(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        ZData out = bodytest::BodyProjectStreamTestWriter(s.project.get(), true).written();
        benchmark::DoNotOptimize(out.inq_data());
    }
    state.SetBytesProcessed(state.iterations() * s.stream.inq_nbytes());
}

void BM_ProjectStreamRead(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        BodyModelProject p{HLXVisionLib::VImage()};
        ZRMemory in(s.stream);
        BodyModelProjectStreamRead reader(&p);
        if (reader.read_stream(&in, true) != 0)
            state.SkipWithError("the stream did not read");
        benchmark::DoNotOptimize(p.inq_no_body_models());
    }
    state.SetBytesProcessed(state.iterations() * s.stream.inq_nbytes());
}

void BM_ProjectStreamReadWithoutImages(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        BodyModelProject p{HLXVisionLib::VImage()};
        ZRMemory in(s.stream_without_images);
        BodyModelProjectStreamRead reader(&p);
        if (reader.read_stream(&in, true) != 0)
            state.SkipWithError("the stream did not read");
        benchmark::DoNotOptimize(p.inq_no_body_models());
    }
    state.SetBytesProcessed(state.iterations() * s.stream_without_images.inq_nbytes());
}

void BM_ProjectStreamFraming(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        ZRMemory in(s.stream);
        PayloadsOnly reader;
        if (reader.read_stream(&in, false) != 0)
            state.SkipWithError("the stream did not frame");
        benchmark::DoNotOptimize(reader.total);
    }
    state.SetBytesProcessed(state.iterations() * s.stream.inq_nbytes());
}

void BM_CopyStreamBytes(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        ZData copy(s.stream);
        benchmark::DoNotOptimize(copy.inq_data());
    }
    state.SetBytesProcessed(state.iterations() * s.stream.inq_nbytes());
}

}  // namespace

BENCHMARK(BM_ProjectStreamWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectStreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectStreamReadWithoutImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectStreamFraming)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyStreamBytes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
