// Tree files and tree sets: hand-made files of one, three and five records
// (leaves, a stump, a two-level tree, the largest feature numbers), the
// files that must fail (cut, over-long, odd-sized, empty, missing, above the
// size cap), evaluation against a Python walker of random depth-6 trees
// written with struct, the loaders' file names and their order (each file
// left out in turn shows which sets were read before it), and the values of
// both settings tables.
#include "EyeFinder/Trees/ParametersAll.h"
#include "EyeFinder/Trees/Trees.h"

#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace IrisDetector;
using Bytes = std::vector<unsigned char>;
using ShortTree = TreeClassifier<unsigned short>;
using ByteTree = TreeClassifier<unsigned char>;

namespace {

class TempFolder
{
public:
    TempFolder()
    {
        char name[] = "/tmp/eyetrees-XXXXXX";
        const char* made = mkdtemp(name);
        path_ = made ? made : "";
    }
    ~TempFolder()
    {
        if (!path_.empty()) {
            const std::string command = "rm -rf '" + path_ + "'";
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "could not remove %s\n", path_.c_str());
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// 16-bit records (f, v) as little-endian bytes.
Bytes short_records(const std::vector<std::pair<int, int>>& records)
{
    Bytes b;
    for (const auto& r : records) {
        b.push_back(static_cast<unsigned char>(r.first & 0xff));
        b.push_back(static_cast<unsigned char>(r.first >> 8));
        b.push_back(static_cast<unsigned char>(r.second));
    }
    return b;
}

Bytes byte_records(const std::vector<std::pair<int, int>>& records)
{
    Bytes b;
    for (const auto& r : records) {
        b.push_back(static_cast<unsigned char>(r.first));
        b.push_back(static_cast<unsigned char>(r.second));
    }
    return b;
}

template <typename T>
bool read_from_file(TreeClassifier<T>& tree, const Bytes& bytes)
{
    TempFolder folder;
    const std::string path = folder.path() + "/t.tree";
    write_file(path, bytes);
    return readTree(tree, path);
}

}  // namespace

TEST(TreeFiles, OneLeafShortTreeAnswersItsValueForAnyInput)
{
    ShortTree tree;
    ASSERT_TRUE(read_from_file(tree, short_records({{0, 200}})));
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(tree.nodes[0].child, 0u);
    for (int fill : {0, 127, 255}) {
        const Bytes features(300, static_cast<unsigned char>(fill));
        EXPECT_EQ(tree.evaluate(features.data()), 200);
    }
}

TEST(TreeFiles, StumpOnFeatureFiveSplitsAtItsThreshold)
{
    ShortTree tree;
    ASSERT_TRUE(read_from_file(tree, short_records({{6, 100}, {0, 10}, {0, 250}})));
    ASSERT_EQ(tree.nodes.size(), 3u);
    EXPECT_EQ(tree.nodes[0].child, 1u);
    EXPECT_EQ(tree.nodes[0].feature, 5);
    EXPECT_EQ(tree.nodes[0].value, 100);
    struct Case {
        int feature5;
        int expected;
    };
    for (const Case& c : {Case{0, 10}, Case{99, 10}, Case{100, 10}, Case{101, 250}, Case{255, 250}}) {
        Bytes features(16, 0);
        features[5] = static_cast<unsigned char>(c.feature5);
        // Other features must not matter.
        features[4] = features[6] = 255;
        EXPECT_EQ(tree.evaluate(features.data()), c.expected) << "feature 5 = " << c.feature5;
    }
}

TEST(TreeFiles, TwoLevelByteTreeLinksChildrenBreadthFirst)
{
    // Root tests feature 2; its first child tests feature 0; leaves 11, 22, 33.
    ByteTree tree;
    ASSERT_TRUE(read_from_file(tree, byte_records({{3, 50}, {1, 200}, {0, 33}, {0, 11}, {0, 22}})));
    ASSERT_EQ(tree.nodes.size(), 5u);
    EXPECT_EQ(tree.nodes[0].child, 1u);
    EXPECT_EQ(tree.nodes[1].child, 3u);
    EXPECT_EQ(tree.nodes[2].child, 0u);
    EXPECT_EQ(tree.nodes[1].feature, 0);
    struct Case {
        int f0, f2, expected;
    };
    for (const Case& c : {Case{0, 0, 11}, Case{200, 50, 11}, Case{201, 50, 22}, Case{0, 51, 33}, Case{255, 255, 33}}) {
        Bytes features(256, 0);
        features[0] = static_cast<unsigned char>(c.f0);
        features[2] = static_cast<unsigned char>(c.f2);
        EXPECT_EQ(tree.evaluate(features.data()), c.expected) << c.f0 << " " << c.f2;
    }
}

TEST(TreeFiles, LargestFeatureCodesNameTheLastFeatures)
{
    ByteTree byte_tree;
    ASSERT_TRUE(read_from_file(byte_tree, byte_records({{255, 9}, {0, 1}, {0, 2}})));
    EXPECT_EQ(byte_tree.nodes[0].feature, 254);
    Bytes features(256, 0);
    features[254] = 10;
    EXPECT_EQ(byte_tree.evaluate(features.data()), 2);
    features[254] = 9;
    EXPECT_EQ(byte_tree.evaluate(features.data()), 1);

    ShortTree short_tree;
    ASSERT_TRUE(read_from_file(short_tree, short_records({{65535, 9}, {0, 1}, {0, 2}})));
    EXPECT_EQ(short_tree.nodes[0].feature, 65534);
    int asked = -1;
    const auto source = [&asked](unsigned short i) {
        asked = i;
        return 10;
    };
    EXPECT_EQ(short_tree.evaluate(source), 2);
    EXPECT_EQ(asked, 65534);
}

TEST(TreeFiles, DamagedFilesFailAndLeaveTheTreeEmpty)
{
    struct Case {
        const char* what;
        bool shortTree;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"4 bytes for a 16-bit tree", true, {0, 0, 200, 0}},
        {"empty file", true, {}},
        {"empty file, 8-bit", false, {}},
        {"inner root, nothing after it", true, short_records({{1, 5}})},
        {"inner root, nothing after it, 8-bit", false, byte_records({{1, 5}})},
        {"complete tree plus one record", true, short_records({{6, 100}, {0, 10}, {0, 250}, {0, 1}})},
        {"leaf plus one record, 8-bit", false, byte_records({{0, 10}, {0, 1}})},
        {"odd size, 8-bit", false, {0, 10, 0}},
        {"second level cut", false, byte_records({{3, 50}, {1, 200}, {0, 33}, {0, 11}})},
    };
    for (const Case& c : cases) {
        if (c.shortTree) {
            ShortTree tree;
            tree.nodes.resize(4);  // left over from an earlier read
            EXPECT_FALSE(read_from_file(tree, c.bytes)) << c.what;
            EXPECT_TRUE(tree.empty()) << c.what;
        } else {
            ByteTree tree;
            tree.nodes.resize(4);
            EXPECT_FALSE(read_from_file(tree, c.bytes)) << c.what;
            EXPECT_TRUE(tree.empty()) << c.what;
        }
    }
}

TEST(TreeFiles, MissingAndOversizedFilesFail)
{
    TempFolder folder;
    ByteTree tree;
    tree.nodes.resize(2);
    EXPECT_FALSE(readTree(tree, folder.path() + "/none.tree"));
    EXPECT_TRUE(tree.empty());
    EXPECT_FALSE(readTree(tree, folder.path()));  // a folder

    // A well-formed chain of leaves-and-inner nodes above the cap: one
    // record past it is refused whatever it holds.
    Bytes big(static_cast<std::size_t>(kMaxTreeFileBytes) + 2, 0);
    const std::string path = folder.path() + "/big.tree";
    write_file(path, big);
    tree.nodes.resize(2);
    EXPECT_FALSE(readTree(tree, path));
    EXPECT_TRUE(tree.empty());
    EXPECT_FALSE(readTree(tree, big.data(), big.size()));
}

TEST(TreeFiles, EmptyTreeAnswersNeutral)
{
    const ByteTree tree;
    const Bytes features(256, 0);
    EXPECT_EQ(tree.evaluate(features.data()), 127);
}

// Random trees of depth up to 6, written with struct in breadth-first
// order, walked by Python on its own nested copy.
TEST(TreeFiles, EvaluationEqualsPythonWalkerOnRandomTrees)
{
    const char* script = R"(
import struct
rng = np.random.default_rng(20270102)
def gen(d, nfeat):
    if d == 6 or (d > 0 and rng.random() < 0.2):
        return ('leaf', int(rng.integers(0, 256)))
    return ('node', int(rng.integers(0, nfeat)), int(rng.integers(0, 256)), gen(d + 1, nfeat), gen(d + 1, nfeat))
def serialise(root, fmt):
    recs, queue = [], [root]
    while queue:
        n = queue.pop(0)
        if n[0] == 'leaf':
            recs.append(struct.pack(fmt, 0, n[1]))
        else:
            recs.append(struct.pack(fmt, n[1] + 1, n[2]))
            queue.append(n[3]); queue.append(n[4])
    return b''.join(recs)
def walk(n, v):
    while n[0] == 'node':
        n = n[3] if v[n[1]] <= n[2] else n[4]
    return n[1]
for kind, fmt, nfeat in (('u8', '<BB', 255), ('u16', '<HB', 1000)):
    vectors = rng.integers(0, 256, size=(1000, max(nfeat, 256))).astype(np.uint8)
    # Thresholds near the feature values: many comparisons at equality.
    vectors[::7] = 128
    out(kind + '_vectors', vectors)
    answers = []
    for t in range(5):
        root = gen(0, nfeat)
        data = serialise(root, fmt)
        out('%s_tree%d' % (kind, t), np.frombuffer(data, dtype=np.uint8).reshape(1, -1))
        answers.append([walk(root, v) for v in vectors])
    out(kind + '_answers', np.array(answers).T)
)";
    const eyetest::PythonResult py = eyetest::run_python(script, {});
    if (!py.ok) {
        KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3 with numpy");
        FAIL() << py.error;
    }
    for (const std::string kind : {"u8", "u16"}) {
        cv::Mat vectors;
        py[kind + "_vectors"].convertTo(vectors, CV_8U);
        const cv::Mat& answers = py[kind + "_answers"];
        ASSERT_EQ(vectors.rows, 1000);
        ASSERT_EQ(answers.rows, 1000);
        for (int t = 0; t < 5; ++t) {
            cv::Mat raw;
            py[kind + "_tree" + std::to_string(t)].convertTo(raw, CV_8U);
            ASSERT_FALSE(raw.empty());
            ByteTree byte_tree;
            ShortTree short_tree;
            const bool read = kind == "u8" ? readTree(byte_tree, raw.data, raw.total())
                                           : readTree(short_tree, raw.data, raw.total());
            ASSERT_TRUE(read) << kind << " tree " << t;
            int wrong = 0;
            for (int i = 0; i < vectors.rows; ++i) {
                const unsigned char* v = vectors.ptr<unsigned char>(i);
                const int got = kind == "u8" ? byte_tree.evaluate(v) : short_tree.evaluate(v);
                wrong += got != static_cast<int>(answers.at<double>(i, t));
            }
            EXPECT_EQ(wrong, 0) << kind << " tree " << t;
        }
    }
}

namespace {

// One loader call and the files it must read, in order.
struct LoadCase {
    const char* what;
    bool half;
    bool pruned;
    bool skipEyeDetection;
    bool asian;
    std::vector<std::string> files;  // in the order they must be read
};

template <typename T>
int leaf_of(const std::vector<TreeClassifier<T>>& set, std::size_t i)
{
    if (i >= set.size())
        return -2;
    if (set[i].nodes.empty())
        return -1;
    return set[i].nodes[0].value;
}

std::vector<std::string> names(const std::string& stem, std::vector<std::string> axes, int count,
                               const std::string& ext)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        for (const std::string& a : axes)
            out.push_back(stem + a + std::to_string(i) + ext);
    return out;
}

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

bool is_orientation(const std::string& file) { return file.rfind("orientation", 0) == 0; }

// Every set's leaves in file-name form: "stem axis index" -> leaf value.
std::vector<std::pair<std::string, int>> leaves(const Trees& t)
{
    std::vector<std::pair<std::string, int>> out;
    const auto add = [&out](const std::string& n, const auto& s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            out.push_back({n + std::to_string(i), leaf_of(s, i)});
    };
    add("orientationX", t.orientationX);
    add("orientationY", t.orientationY);
    add("eyesDetection", t.eyesDetection);
    add("eyeCornerOX", t.eyeCornerOX);
    add("eyeCornerOY", t.eyeCornerOY);
    add("eyeCornerIX", t.eyeCornerIX);
    add("eyeCornerIY", t.eyeCornerIY);
    add("eyeSegmentation", t.eyeSegmentation);
    add("irisSegmentation", t.irisSegmentation);
    add("irisCenterDX", t.irisCenterDX);
    add("irisCenterDY", t.irisCenterDY);
    add("irisRadius", t.irisRadius);
    add("pupil", t.pupil);
    return out;
}

// Three sentinel trees (leaf 250) in every set.
Trees sentinel_trees()
{
    Trees t;
    ShortTree s;
    s.nodes.resize(1);
    s.nodes[0].value = 250;
    ByteTree b;
    b.nodes.resize(1);
    b.nodes[0].value = 250;
    t.orientationX = t.orientationY = Trees::ShortTrees(3, s);
    for (Trees::ByteTrees* set : {&t.eyesDetection, &t.eyeCornerOX, &t.eyeCornerOY, &t.eyeCornerIX,
                                  &t.eyeCornerIY, &t.eyeSegmentation, &t.irisSegmentation, &t.irisCenterDX,
                                  &t.irisCenterDY, &t.irisRadius, &t.pupil})
        *set = Trees::ByteTrees(4, b);
    return t;
}

// The file name (without extension) a "set+index" key stands for.
std::string key_of(const std::string& file)
{
    return file.substr(0, file.find('.'));
}

}  // namespace

TEST(TreeLoaders, ReadExactlyTheListedFilesInOrder)
{
    const std::vector<std::string> corner_axes = {"OX", "OY", "IX", "IY"};
    const auto rest = [&](int corners, int segmentation, int iris, const std::string& ext) {
        return concat({names("eyeCorner", corner_axes, corners, ext), names("eyeSegmentation", {""}, segmentation, ext),
                       names("irisSegmentation", {""}, segmentation, ext), names("irisCenter", {"DX", "DY"}, iris, ext),
                       names("irisRadius", {""}, iris, ext), names("pupil", {""}, iris, ext)});
    };
    const std::vector<LoadCase> cases = {
        {"half, skipping eye detection", true, false, true, false,
         {"eyeCornerOX0.tree", "eyeCornerOY0.tree", "eyeCornerIX0.tree", "eyeCornerIY0.tree",
          "eyeSegmentation0.tree", "eyeSegmentation1.tree", "irisSegmentation0.tree", "irisSegmentation1.tree",
          "irisCenterDX0.tree", "irisCenterDY0.tree", "irisRadius0.tree", "pupil0.tree"}},
        {"default, skipping eye detection", false, false, true, false, rest(2, 3, 2, ".tree")},
        {"default, asian", false, false, false, true,
         concat({names("orientation", {"X", "Y"}, 3, ".asian_tree"), names("eyesDetection", {""}, 4, ".asian_tree"),
                 rest(2, 3, 2, ".asian_tree")})},
        {"default", false, false, false, false,
         concat({names("orientation", {"X", "Y"}, 2, ".tree"), names("eyesDetection", {""}, 4, ".tree"),
                 rest(2, 3, 2, ".tree")})},
        {"half, pruned", true, true, false, false,
         concat({names("orientation", {"X", "Y"}, 1, ".tree_prune"), names("eyesDetection", {""}, 2, ".tree_prune"),
                 rest(1, 2, 1, ".tree_prune")})},
        {"default, pruned, asian", false, true, true, true, rest(2, 3, 2, ".asian_tree_prune")},
    };
    ASSERT_EQ(cases[0].files.size(), 12u);
    ASSERT_EQ(cases[1].files.size(), 22u);
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        // File k holds a leaf of value k + 1.
        for (std::size_t k = 0; k < c.files.size(); ++k) {
            const int v = static_cast<int>(k) + 1;
            write_file(folder.path() + "/" + c.files[k],
                       is_orientation(c.files[k]) ? short_records({{0, v}}) : byte_records({{0, v}}));
        }
        const auto load = [&](Trees& t) {
            return c.half ? t.loadHalfTrees(folder.path(), c.pruned, c.skipEyeDetection, c.asian)
                          : t.loadDefaultTrees(folder.path(), c.pruned, c.skipEyeDetection, c.asian);
        };
        {
            Trees t = sentinel_trees();
            ASSERT_TRUE(load(t));
            // Every listed file landed in the set its name says.
            int found = 0;
            for (const auto& leaf : leaves(t))
                for (std::size_t k = 0; k < c.files.size(); ++k)
                    if (key_of(c.files[k]) == leaf.first) {
                        EXPECT_EQ(leaf.second, static_cast<int>(k) + 1) << leaf.first;
                        ++found;
                    }
            EXPECT_EQ(found, static_cast<int>(c.files.size()));
        }
        // Leaving file k out: files before it read, it empty, the rest kept.
        for (std::size_t k = 0; k < c.files.size(); ++k) {
            const std::string path = folder.path() + "/" + c.files[k];
            std::rename(path.c_str(), (path + ".away").c_str());
            Trees t = sentinel_trees();
            EXPECT_FALSE(load(t)) << c.files[k];
            for (const auto& leaf : leaves(t))
                for (std::size_t j = 0; j < c.files.size(); ++j)
                    if (key_of(c.files[j]) == leaf.first) {
                        const int expected = j < k ? static_cast<int>(j) + 1 : j == k ? -1 : 250;
                        EXPECT_EQ(leaf.second, expected) << "without " << c.files[k] << ": " << leaf.first;
                    }
            std::rename((path + ".away").c_str(), path.c_str());
        }
    }
}

TEST(TreeLoaders, SetsResizeToTheCountAndSkippedStagesStayEmpty)
{
    TempFolder folder;
    for (int i = 0; i < 3; ++i)
        for (const char* axis : {"DX", "DY"})
            write_file(folder.path() + "/irisCenter" + axis + std::to_string(i) + ".tree", byte_records({{0, 7}}));
    Trees t = sentinel_trees();
    EXPECT_TRUE(t.loadIrisCenterTrees(folder.path() + "/irisCenter", 2, false, false));
    EXPECT_EQ(t.irisCenterDX.size(), 2u);  // surplus trees dropped
    EXPECT_EQ(t.irisCenterDY.size(), 2u);
    EXPECT_EQ(t.irisCenterDX[1].nodes[0].value, 7);
    EXPECT_TRUE(t.loadIrisCenterTrees(folder.path() + "/irisCenter", 0, false, false));
    EXPECT_TRUE(t.irisCenterDX.empty());
    EXPECT_TRUE(t.loadPupilTrees(folder.path() + "/pupil", -3, false, false));
    EXPECT_TRUE(t.pupil.empty());

    const Trees fresh;
    for (const auto& leaf : leaves(fresh))
        ADD_FAILURE() << "a fresh Trees holds " << leaf.first;
}

TEST(ParametersTables, BothSetsHoldTheirValues)
{
    struct Row {
        const char* field;
        double ours, asian;
        std::function<double(const ParametersAll&)> get;
    };
    const auto edge = [](int k) {
        return [k](const EdgeFeatures::Parameters& e) {
            const double v[11] = {e.weight0, e.weight2, e.clipBlack, e.clipWhite, double(e.numLevels),
                                  e.sigma0, e.sigma1, e.edgeThreshold, e.suppressionDecay,
                                  double(e.medianRadius), e.floatGradients ? 1.0 : 0.0};
            return v[k];
        };
    };
    std::vector<Row> rows = {
        {"orientation.targetEyeDistance", 80, 80, [](const ParametersAll& p) { return p.orientation.targetEyeDistance; }},
        {"orientation.maxVoteLengthSquared", 10000000, 14430,
         [](const ParametersAll& p) { return p.orientation.maxVoteLengthSquared; }},
        {"orientation.voteNormPower", 1.0, -0.335, [](const ParametersAll& p) { return p.orientation.voteNormPower; }},
        {"orientation.sumNormPower", 0.28, 0.5, [](const ParametersAll& p) { return p.orientation.sumNormPower; }},
        {"orientation.marginX", 25, 19, [](const ParametersAll& p) { return p.orientation.marginX; }},
        {"orientation.marginY", 11, 0, [](const ParametersAll& p) { return p.orientation.marginY; }},
        {"eyesDetection.targetEyeDistance", 84, 82, [](const ParametersAll& p) { return p.eyesDetection.targetEyeDistance; }},
        {"eyesDetection.mapBlurX", 1.8, 1.7, [](const ParametersAll& p) { return p.eyesDetection.mapBlurX; }},
        {"eyesDetection.mapBlurY", 0.6, 0.6, [](const ParametersAll& p) { return p.eyesDetection.mapBlurY; }},
        {"eyesDetection.expectedSpotArea", 0.037, 0.036, [](const ParametersAll& p) { return p.eyesDetection.expectedSpotArea; }},
        {"eyesDetection.minSpotArea", 0.008, 0.006, [](const ParametersAll& p) { return p.eyesDetection.minSpotArea; }},
        {"eyesDetection.singleEyePenalty", 1.9, 1.9, [](const ParametersAll& p) { return p.eyesDetection.singleEyePenalty; }},
        {"eyesDetection.distanceWeight", 3.7, 3.8, [](const ParametersAll& p) { return p.eyesDetection.distanceWeight; }},
        {"eyesDetection.verticalWeight", 2.5, 2.5, [](const ParametersAll& p) { return p.eyesDetection.verticalWeight; }},
        {"eyesDetection.sizeWeight", 0.2, 0.1, [](const ParametersAll& p) { return p.eyesDetection.sizeWeight; }},
        {"eyesDetection.strengthWeight", 0.3, 0.3, [](const ParametersAll& p) { return p.eyesDetection.strengthWeight; }},
        {"eyesDetection.ellipseAlongFactor", 0.28, 0.26, [](const ParametersAll& p) { return p.eyesDetection.ellipseAlongFactor; }},
        {"eyesDetection.ellipseAcrossFactor", 0.16, 0.15, [](const ParametersAll& p) { return p.eyesDetection.ellipseAcrossFactor; }},
        {"cornersDetection.targetEyeDistance", 170, 170, [](const ParametersAll& p) { return p.cornersDetection.targetEyeDistance; }},
        {"cornersDetection.voteBlur", 2.5, 2.5, [](const ParametersAll& p) { return p.cornersDetection.voteBlur; }},
        {"cornersDetection.cornerEllipseAlongFactor", 1.1, 1.0,
         [](const ParametersAll& p) { return p.cornersDetection.cornerEllipseAlongFactor; }},
        {"cornersDetection.cornerEllipseAcrossFactor", 0.8, 0.8,
         [](const ParametersAll& p) { return p.cornersDetection.cornerEllipseAcrossFactor; }},
        {"eyeProcessing.targetEyeDistance", 198, 199, [](const ParametersAll& p) { return p.eyeProcessing.targetEyeDistance; }},
        {"eyeProcessing.flaggedDistanceFactor", 1.36, 1.0, [](const ParametersAll& p) { return p.eyeProcessing.flaggedDistanceFactor; }},
        {"eyeProcessing.eyeMaskBlurX", 2.0, 2.0, [](const ParametersAll& p) { return p.eyeProcessing.eyeMaskBlurX; }},
        {"eyeProcessing.eyeMaskBlurY", 1.0, 1.0, [](const ParametersAll& p) { return p.eyeProcessing.eyeMaskBlurY; }},
        {"eyeProcessing.eyeMaskMid", 0.38, 0.38, [](const ParametersAll& p) { return p.eyeProcessing.eyeMaskMid; }},
        {"eyeProcessing.eyeMaskContrast", 2.0, 2.0, [](const ParametersAll& p) { return p.eyeProcessing.eyeMaskContrast; }},
        {"eyeProcessing.irisMaskBlur", 3.0, 3.0, [](const ParametersAll& p) { return p.eyeProcessing.irisMaskBlur; }},
        {"eyeProcessing.irisMaskMid", 0.42, 0.42, [](const ParametersAll& p) { return p.eyeProcessing.irisMaskMid; }},
        {"eyeProcessing.irisMaskContrast", 7.0, 7.0, [](const ParametersAll& p) { return p.eyeProcessing.irisMaskContrast; }},
        {"eyeProcessing.irisScaleStep", 1.08, 1.08, [](const ParametersAll& p) { return p.eyeProcessing.irisScaleStep; }},
        {"eyeProcessing.irisVoteThreshold", 0.4, 0.35, [](const ParametersAll& p) { return p.eyeProcessing.irisVoteThreshold; }},
        {"eyeProcessing.irisVoteBlur", 4.6, 4.5, [](const ParametersAll& p) { return p.eyeProcessing.irisVoteBlur; }},
        {"eyeProcessing.initialIrisRadius", 0.1, 0.1, [](const ParametersAll& p) { return p.eyeProcessing.initialIrisRadius; }},
    };
    const double diff_ours[9] = {0.01, 0.96, 0.018, 0.027, 0.86, 1.86, 2, 2, 4};
    const double diff_asian[9] = {0.01, 1.0, 0.014, 0.026, 0.84, 1.82, 2, 2, 4};
    for (int k = 0; k < 9; ++k)
        rows.push_back({"orientation.diffFeatures", diff_ours[k], diff_asian[k], [k](const ParametersAll& p) {
                            const DiffFeatures::Parameters& d = p.orientation.diffFeatures;
                            const double v[9] = {d.blueWeight,     d.redWeight,       d.clipBlack,
                                                 d.clipWhite,      d.firstLevelBlur,  d.secondLevelBlur,
                                                 double(d.firstLevelStep), double(d.windowRad), double(d.numLevels)};
                            return v[k];
                        }});
    struct EdgeRow {
        const char* field;
        double ours[11], asian[11];
        std::function<const EdgeFeatures::Parameters&(const ParametersAll&)> get;
    };
    const std::vector<EdgeRow> edge_rows = {
        {"eyesDetection.edgeFeatures",
         {0.31, 0.71, 0.006, 0.026, 4, 0.21, 0.6, 5.4, 0.38, 0, 1},
         {0.3, 0.71, 0.007, 0.027, 4, 0.21, 0.65, 5.3, 0.37, 0, 1},
         [](const ParametersAll& p) -> const EdgeFeatures::Parameters& { return p.eyesDetection.edgeFeatures; }},
        {"cornersDetection.edgeFeatures",
         {0.35, 0.32, 0.007, 0.012, 4, 0.2, 0.6, 15.1, 0.48, 0, 0},
         {0.38, 0.3, 0.006, 0.011, 4, 0.22, 0.6, 14.6, 0.46, 0, 0},
         [](const ParametersAll& p) -> const EdgeFeatures::Parameters& { return p.cornersDetection.edgeFeatures; }},
        {"eyeProcessing.edgeFeatures",
         {0.35, 0.34, 0.009, 0.014, 4, 0.2, 0.6, 15.5, 0.44, 0, 0},
         {0.34, 0.34, 0.008, 0.014, 4, 0.2, 0.6, 15.5, 0.44, 0, 0},
         [](const ParametersAll& p) -> const EdgeFeatures::Parameters& { return p.eyeProcessing.edgeFeatures; }},
    };
    for (const EdgeRow& e : edge_rows)
        for (int k = 0; k < 11; ++k)
            rows.push_back({e.field, e.ours[k], e.asian[k],
                            [e, k, edge](const ParametersAll& p) { return edge(k)(e.get(p)); }});
    for (const Row& r : rows) {
        EXPECT_EQ(r.get(defaultParameters), r.ours) << r.field;
        EXPECT_EQ(r.get(defaultParametersAsian), r.asian) << r.field << " (Asian)";
    }
}
