// The face networks' runner: checked loading, "not installed" without a
// throw, preloading, and outputs that are dnn's own, permuted into rows,
// columns and channels.
#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXFaceLib/Networks/FaceNetworkGraph.h"
#include "HLXVisionLib/InputOutput/VFileManifest.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/ChildProcessSupport.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using HLXFaceLib::FaceNetworkFiles;
using HLXFaceLib::FaceNetworkGraph;
using HLXVisionLib::VFileManifest;
using HLXVisionLib::VString;

namespace {

const std::string kGenderOutput = "StatefulPartitionedCall/model_1/predictions/Softmax";
const std::string kBoxFolder = "StatefulPartitionedCall/functional_1/";
const std::vector<std::string> kBoxOutputs = {kBoxFolder + "conv2d_33/BiasAdd", kBoxFolder + "conv2d_35/BiasAdd",
                                              kBoxFolder + "conv2d_34/BiasAdd", kBoxFolder + "conv2d_36/BiasAdd"};

VString data_folder() { return VString(kytest::data_dir()); }

// Skips (or fails, under CI=true) without the installed graph.
#define REQUIRE_FACE_GRAPH(name) \
    REQUIRE_FACE_NETWORK(FaceNetworkFiles::s_check_graph(data_folder(), name), std::string(name))

using WarningCatcher = facepictures::WarningTexts;

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A data folder whose face_networks/ holds the given graph bytes under the
// manifest line of the given bytes.
void make_folder(const kytest::ScratchDir& dir, const std::string& name, const std::string& listed,
                 const std::string& stored)
{
    const std::string folder = dir.file("face_networks");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    write_all(folder + "/" + name, stored);
    write_all(folder + "/manifest.txt",
              name + " " + std::to_string(listed.size()) + " " + VFileManifest::s_sha256(listed) + "\n");
}

cv::Mat random_blob(int rows, int cols, int chans, float lo, float hi, uint64 seed)
{
    const int dims[4] = {1, rows, cols, chans};
    cv::Mat blob(4, dims, CV_32F);
    cv::RNG rng(seed);
    rng.fill(blob, cv::RNG::UNIFORM, lo, hi);
    return blob;
}

}  // namespace

TEST(FaceNetworkGraph, AMissingOrAlteredGraphIsNotInstalledWithOneWarning)
{
    const std::string name = FaceNetworkFiles::gender_graph;
    kytest::ScratchDir empty, cut, altered, junk;
    ASSERT_TRUE(empty.ok() && cut.ok() && altered.ok() && junk.ok());
    std::string good = "not a graph at all, but listed with its own size and digest";
    make_folder(cut, name, good + "x", good);  // one byte short of its line
    std::string changed = good;
    changed[3] ^= 1;
    make_folder(altered, name, good, changed);  // same size, other digest
    make_folder(junk, name, good, good);        // checks, but dnn cannot import it

    for (const kytest::ScratchDir* dir : {&empty, &cut, &altered, &junk}) {
        SCOPED_TRACE(dir->path());
        const VString folder(dir->path());
        WarningCatcher warnings;
        FaceNetworkGraph graph(name, {kGenderOutput});
        EXPECT_FALSE(graph.load(folder));
        EXPECT_FALSE(graph.load(folder));
        EXPECT_FALSE(graph.inq_installed());
        EXPECT_EQ(warnings.count_containing("not installed"), 1);
        std::vector<cv::Mat> outputs(1, cv::Mat::ones(2, 2, CV_32F));
        EXPECT_FALSE(graph.run(random_blob(64, 64, 1, -1, 1, 1), &outputs));
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].at<float>(1, 1), 1.0f);
        EXPECT_EQ(FaceNetworkGraph::s_inq_installed(folder, name), dir == &junk);
    }
}

TEST(FaceNetworkGraph, ReadCheckedBytesAreTheFileOnlyWhenItMatchesItsLine)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string bytes = std::string("graph\0bytes\n", 12) + std::string(1000, '\xff');
    make_folder(dir, "g.pb", bytes, bytes);
    std::string got = "left alone";
    ASSERT_TRUE(VFileManifest::s_read_checked(VString(dir.file("face_networks")), "g.pb", &got));
    EXPECT_EQ(got, bytes);
    got = "left alone";
    EXPECT_FALSE(VFileManifest::s_read_checked(VString(dir.file("face_networks")), "other.pb", &got));
    EXPECT_EQ(got, "left alone");
}

TEST(FaceNetworkGraph, BlobsPermuteBetweenRowsFirstAndChannelsFirst)
{
    const cv::Mat nhwc = random_blob(3, 5, 7, -10, 10, 2);
    const cv::Mat nchw = FaceNetworkGraph::s_nhwc_to_nchw(nhwc);
    ASSERT_EQ(nchw.dims, 4);
    EXPECT_EQ(nchw.size[1], 7);
    EXPECT_EQ(nchw.size[2], 3);
    EXPECT_EQ(nchw.size[3], 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 7; ++c) {
                const int a[4] = {0, y, x, c}, b[4] = {0, c, y, x};
                ASSERT_EQ(nhwc.at<float>(a), nchw.at<float>(b));
            }
    const cv::Mat back = FaceNetworkGraph::s_nchw_to_nhwc(nchw);
    EXPECT_EQ(cv::norm(back.reshape(1, 1), nhwc.reshape(1, 1), cv::NORM_INF), 0.0);
}

TEST(FaceNetworkGraph, OutputsAreDnnsOwnInRowsColumnsChannels)
{
    REQUIRE_FACE_GRAPH(FaceNetworkFiles::face_box_graph);
    FaceNetworkGraph graph(FaceNetworkFiles::face_box_graph, kBoxOutputs);
    ASSERT_TRUE(graph.load(data_folder()));
    const cv::Mat input = random_blob(256, 256, 3, -1, 1, 3);
    std::vector<cv::Mat> outputs;
    ASSERT_TRUE(graph.run(input, &outputs));
    ASSERT_EQ(outputs.size(), kBoxOutputs.size());

    // The same graph through dnn directly, from the file's bytes.
    const std::string bytes =
        read_all(FaceNetworkFiles::s_folder(data_folder()).to_std_string() + "/" + FaceNetworkFiles::face_box_graph);
    cv::dnn::Net net = cv::dnn::readNetFromTensorflow(bytes.data(), bytes.size());
    std::vector<int> order = {0, 3, 1, 2};
    cv::Mat nchw;
    cv::transposeND(input, order, nchw);
    net.setInput(nchw);
    std::vector<cv::Mat> direct;
    net.forward(direct, kBoxOutputs);
    const int expected_dims[4][3] = {{16, 16, 2}, {16, 16, 32}, {8, 8, 6}, {8, 8, 96}};
    for (size_t k = 0; k < outputs.size(); ++k) {
        SCOPED_TRACE(kBoxOutputs[k]);
        ASSERT_EQ(outputs[k].dims, 4);
        EXPECT_EQ(outputs[k].size[1], expected_dims[k][0]);
        EXPECT_EQ(outputs[k].size[2], expected_dims[k][1]);
        EXPECT_EQ(outputs[k].size[3], expected_dims[k][2]);
        cv::Mat back;
        std::vector<int> to_nhwc = {0, 2, 3, 1};
        cv::transposeND(direct[k], to_nhwc, back);
        EXPECT_EQ(cv::norm(back.reshape(1, 1), outputs[k].reshape(1, 1), cv::NORM_INF), 0.0);
    }
}

TEST(FaceNetworkGraph, APreloadGivesWhatALoadGivesAndWrongInputIsRefused)
{
    REQUIRE_FACE_GRAPH(FaceNetworkFiles::gender_graph);
    FaceNetworkGraph loaded(FaceNetworkFiles::gender_graph, {kGenderOutput});
    FaceNetworkGraph preloaded(FaceNetworkFiles::gender_graph, {kGenderOutput});
    preloaded.preload(data_folder());
    ASSERT_TRUE(loaded.load(data_folder()));
    ASSERT_TRUE(preloaded.load(data_folder()));
    const cv::Mat input = random_blob(64, 64, 1, -1, 1, 4);
    std::vector<cv::Mat> a, b;
    ASSERT_TRUE(loaded.run(input, &a));
    ASSERT_TRUE(preloaded.run(input, &b));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(a[0].total(), 2u);
    EXPECT_EQ(cv::norm(a[0], b[0], cv::NORM_INF), 0.0);
    EXPECT_NEAR(a[0].at<float>(0) + a[0].at<float>(1), 1.0, 1e-5);  // a softmax

    // Not a four-dimensional float blob, or not one picture: refused, the
    // outputs left alone.
    std::vector<cv::Mat> kept = a;
    const int batch2[4] = {2, 64, 64, 1};
    for (const cv::Mat& bad : {cv::Mat(), cv::Mat(64, 64, CV_32F, cv::Scalar(0)), cv::Mat(4, batch2, CV_32F),
                               cv::Mat(random_blob(64, 64, 1, 0, 1, 5)).clone().reshape(1, 1)}) {
        EXPECT_FALSE(loaded.run(bad, &kept));
        EXPECT_EQ(cv::norm(kept[0], a[0], cv::NORM_INF), 0.0);
    }
}

TEST(FaceNetworkGraph, ALaunchPreloadServesTheFirstGraphOfItsFileOnly)
{
    REQUIRE_FACE_GRAPH(FaceNetworkFiles::gender_graph);
    kytest::ScratchDir dir, bare;
    ASSERT_TRUE(dir.ok() && bare.ok());
    const std::string name = FaceNetworkFiles::gender_graph;
    const std::string bytes = read_all(FaceNetworkFiles::s_folder(data_folder()).to_std_string() + "/" + name);
    make_folder(dir, name, bytes, bytes);

    {
        // A folder without networks preloads nothing and says nothing.
        WarningCatcher warnings;
        FaceNetworkGraph::s_preload_installed(VString(bare.path()));
        EXPECT_FALSE(FaceNetworkGraph::s_inq_preloaded(VString(bare.path()), name));
        EXPECT_EQ(warnings.count_containing("FaceNetwork"), 0);
        EXPECT_EQ(warnings.count_containing("VFileManifest"), 0);
    }

    // The folder spelled with a trailing separator is the same folder.
    FaceNetworkGraph::s_preload_installed(VString(dir.path() + "/"));
    EXPECT_TRUE(FaceNetworkGraph::s_inq_preloaded(VString(dir.path()), name));
    EXPECT_FALSE(FaceNetworkGraph::s_inq_preloaded(VString(dir.path()), FaceNetworkFiles::iris_graph));
    FaceNetworkGraph first(name, {kGenderOutput});
    ASSERT_TRUE(first.load(VString(dir.path())));
    EXPECT_FALSE(FaceNetworkGraph::s_inq_preloaded(VString(dir.path()), name));
    FaceNetworkGraph plain(name, {kGenderOutput});
    ASSERT_TRUE(plain.load(data_folder()));
    const cv::Mat input = random_blob(64, 64, 1, -1, 1, 6);
    std::vector<cv::Mat> a, b;
    ASSERT_TRUE(first.run(input, &a));
    ASSERT_TRUE(plain.run(input, &b));
    EXPECT_EQ(cv::norm(a[0], b[0], cv::NORM_INF), 0.0);

    // The preload was taken: a later graph of the file reads the file as it
    // is now, and an altered file is refused.
    std::string altered = bytes;
    altered[altered.size() / 2] ^= 0x40;
    write_all(dir.file("face_networks") + "/" + name, altered);
    FaceNetworkGraph later(name, {kGenderOutput});
    EXPECT_FALSE(later.load(VString(dir.path())));
}

// A graph kept to its caller's thread gives dnn's own outputs on the
// caller's team, bit for bit: on the process's team, from another thread,
// on one thread, inside another thread's parallel region. The face mesh's
// main graph is one whose outputs on one thread and on several differ in
// the last bits.
TEST(FaceNetworkGraph, AGraphKeptToItsCallersThreadGivesItsTeamsOutputs)
{
    REQUIRE_FACE_GRAPH(FaceNetworkFiles::face_mesh_graph);
    const std::vector<std::string> names = {"StatefulPartitionedCall/functional_1/output_mesh/BiasAdd",
                                            "StatefulPartitionedCall/functional_1/conv_faceflag/BiasAdd"};
    FaceNetworkGraph alone(FaceNetworkFiles::face_mesh_graph, names);
    FaceNetworkGraph teamed(FaceNetworkFiles::face_mesh_graph, names);
    EXPECT_FALSE(alone.inq_alone());
    alone.set_alone(true);
    EXPECT_TRUE(alone.inq_alone());
    ASSERT_TRUE(alone.load(data_folder()));
    ASSERT_TRUE(teamed.load(data_folder()));
    const cv::Mat input = random_blob(192, 192, 3, 0, 1, 11);

    // dnn itself on one thread and on the process's team.
    const std::string bytes =
        read_all(FaceNetworkFiles::s_folder(data_folder()).to_std_string() + "/" + FaceNetworkFiles::face_mesh_graph);
    cv::dnn::Net net = cv::dnn::readNetFromTensorflow(bytes.data(), bytes.size());
    cv::Mat nchw;
    cv::transposeND(input, {0, 3, 1, 2}, nchw);
    const auto direct = [&] {
        net.setInput(nchw);
        std::vector<cv::Mat> out;
        net.forward(out, names);
        std::vector<cv::Mat> copies;
        for (const cv::Mat& m : out)
            copies.push_back(m.reshape(1, 1).clone());
        return copies;
    };
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const std::vector<cv::Mat> one = direct();
    cv::setNumThreads(threads);
    const std::vector<cv::Mat> team = direct();
    double apart = 0.0;
    for (size_t k = 0; k < one.size(); ++k)
        apart = std::max(apart, cv::norm(one[k], team[k], cv::NORM_INF));
    std::printf("dnn's outputs on one thread and on %d: at most %.3g apart\n", threads, apart);

    const auto expect_outputs = [&](const std::vector<cv::Mat>& got, const std::vector<cv::Mat>& want,
                                    const std::string& what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_EQ(cv::norm(got[k].reshape(1, 1), want[k], cv::NORM_INF), 0.0) << what << ", output " << k;
    };
    std::vector<cv::Mat> outputs;
    ASSERT_TRUE(alone.run(input, &outputs));
    expect_outputs(outputs, team, "alone");
    ASSERT_TRUE(teamed.run(input, &outputs));
    expect_outputs(outputs, team, "on the team");
    std::vector<cv::Mat> elsewhere;
    bool ran = false;
    std::thread other([&] { ran = alone.run(input, &elsewhere); });
    other.join();
    ASSERT_TRUE(ran);
    expect_outputs(elsewhere, team, "alone, on another thread");
    cv::setNumThreads(1);
    ASSERT_TRUE(alone.run(input, &outputs));
    cv::setNumThreads(threads);
    expect_outputs(outputs, one, "alone, on one thread");
    // A worker of a parallel region gets a team of one.
    bool in_region = false;
    cv::parallel_for_(cv::Range(0, 2), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i)
            if (i == 1)
                in_region = alone.run(input, &elsewhere);
    });
    ASSERT_TRUE(in_region);
    expect_outputs(elsewhere, one, "alone, inside a parallel loop");
}

// A process that ends while its graphs are still being read must end
// cleanly: the reads running on threads of their own are waited for before
// OpenCV's and Qt's statics go. Each child below starts the launch preload
// of every installed graph, waits a moment
// that differs from child to child (so that the end meets the reads at the
// file, the import or after it), and returns from its test; the test
// executable then ends as every test process does. Each child must exit 0
// within its time.
TEST(FaceNetworkGraph, AProcessEndingWhileItsGraphsAreReadEndsCleanly)
{
    REQUIRE_FACE_GRAPH(FaceNetworkFiles::gender_graph);
    if (const char* wait_ms = std::getenv("KY_FACE_GRAPH_CHILD_WAIT_MS")) {
        FaceNetworkGraph::s_preload_installed(data_folder());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(wait_ms)));
        return;
    }
    const int runs = 30, side_by_side = 4;
    int done = 0, clean = 0;
    std::string failures;
    while (done < runs) {
        std::vector<std::unique_ptr<QProcess>> children;
        for (int k = 0; k < side_by_side && done + int(children.size()) < runs; ++k) {
            const int run = done + k;
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("KY_FACE_GRAPH_CHILD_WAIT_MS", QString::number((run % 10) * 7));
            env.insert("QT_QPA_PLATFORM", "offscreen");
            child->setProcessEnvironment(env);
            child->setProcessChannelMode(QProcess::MergedChannels);
            child->start(QCoreApplication::applicationFilePath(),
                         {"--gtest_filter=FaceNetworkGraph.AProcessEndingWhileItsGraphsAreReadEndsCleanly"});
            children.push_back(std::move(child));
        }
        for (size_t k = 0; k < children.size(); ++k) {
            QProcess& child = *children[k];
            const bool finished = child.waitForFinished(60000);
            if (!finished) {
                child.kill();
                child.waitForFinished(5000);
            }
            const bool ok = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
            clean += ok ? 1 : 0;
            if (!ok)
                failures += "run " + std::to_string(done + int(k)) + (finished ? "" : " (did not end)") +
                            ", exit " + std::to_string(child.exitCode()) + ":\n" +
                            child.readAll().right(2000).toStdString() + "\n";
        }
        done += int(children.size());
    }
    EXPECT_EQ(clean, runs) << failures;
}

namespace {

using kytest::thread_count;

}  // namespace

// The program's own end of the reads (in a child: it holds for the rest of
// the process). The reading threads are gone when it returns, the launch
// preloads with them; afterwards a preload starts no thread, and a load
// still reads the graph and computes what a graph loaded before gives.
TEST(FaceNetworkGraph, AfterTheReadsEndAPreloadStartsNothingAndALoadStillReads)
{
    REQUIRE_FACE_GRAPH(FaceNetworkFiles::gender_graph);
    if (std::getenv("KY_FACE_GRAPH_CHILD_ENDS")) {
        FaceNetworkGraph before(FaceNetworkFiles::gender_graph, {kGenderOutput});
        ASSERT_TRUE(before.load(data_folder()));
        const int threads_at_start = thread_count();
        FaceNetworkGraph::s_preload_installed(data_folder());
        EXPECT_TRUE(FaceNetworkGraph::s_inq_preloaded(data_folder(), FaceNetworkFiles::gender_graph));
        FaceNetworkGraph own(FaceNetworkFiles::iris_graph, {});
        own.preload(data_folder());
        EXPECT_GT(thread_count(), threads_at_start);
        FaceNetworkGraph::s_end_reads();
        EXPECT_EQ(thread_count(), threads_at_start);
        EXPECT_FALSE(FaceNetworkGraph::s_inq_preloaded(data_folder(), FaceNetworkFiles::gender_graph));
        EXPECT_TRUE(own.load(data_folder()));
        FaceNetworkGraph::s_end_reads();

        FaceNetworkGraph::s_preload_installed(data_folder());
        EXPECT_FALSE(FaceNetworkGraph::s_inq_preloaded(data_folder(), FaceNetworkFiles::gender_graph));
        FaceNetworkGraph after(FaceNetworkFiles::gender_graph, {kGenderOutput});
        after.preload(data_folder());
        EXPECT_EQ(thread_count(), threads_at_start);
        ASSERT_TRUE(after.load(data_folder()));
        const cv::Mat input = random_blob(64, 64, 1, -1, 1, 7);
        std::vector<cv::Mat> a, b;
        ASSERT_TRUE(before.run(input, &a));
        ASSERT_TRUE(after.run(input, &b));
        EXPECT_EQ(cv::norm(a[0], b[0], cv::NORM_INF), 0.0);
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KY_FACE_GRAPH_CHILD_ENDS", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=FaceNetworkGraph.AfterTheReadsEndAPreloadStartsNothingAndALoadStillReads"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
