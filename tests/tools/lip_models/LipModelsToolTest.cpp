// The lip tool run as the build runs it: without the face networks it
// writes nothing, says so and succeeds; with them, a mouth list it cannot
// read, or one naming a picture that is not there, fails with a message
// and leaves the data folder's earlier lf/ and mcc/ as they were.
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// The status is what std::system returns, on POSIX a wait status and not the exit code: exit code
// 1 reads as 256. The tests therefore compare it with 0 and with no other value.
struct ToolRun {
    int status = -1;
    std::string messages;
};

// Runs the tool through the shell and waits for it to end, so err.txt is complete when it is read.
// Standard output is dropped, and one pictures folder serves for all three picture arguments.
ToolRun run_tool(const fs::path& root, const fs::path& list)
{
    const fs::path data = root / "data", err = root / "err.txt";
    const std::string command = std::string(KY_LIP_MODELS) + " " + data.string() + " " + list.string() + " " +
                                (root / "pictures").string() + " " + (root / "pictures").string() + " " +
                                (root / "pictures").string() + " > /dev/null 2> " + err.string();
    ToolRun r;
    r.status = std::system(command.c_str());
    std::ifstream in(err);
    r.messages.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

// The process id keeps test programs running at the same time apart. Whatever is left under the
// same name is removed first, so a run starts with empty data and pictures folders.
fs::path fresh_root(const char* name)
{
    const fs::path root = fs::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data");
    fs::create_directories(root / "pictures");
    return root;
}

}  // namespace

TEST(LipModelsToolTest, WithoutTheNetworksNothingIsWritten)
{
    const fs::path root = fresh_root("lip_models_none_");
    // The entry is well formed but its picture does not exist. Success here shows that the missing
    // networks are dealt with before a missing picture can count as a failure.
    std::ofstream(root / "mouths.txt") << "a.jpg html 1 2 30 40 open\n";
    const ToolRun r = run_tool(root, root / "mouths.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.messages.find("not installed"), std::string::npos) << r.messages;
    EXPECT_FALSE(fs::exists(root / "data" / "lf"));
    EXPECT_FALSE(fs::exists(root / "data" / "mcc"));
    fs::remove_all(root);
}

TEST(LipModelsToolTest, UnreadableMouthsLeaveEarlierFiles)
{
    const fs::path built = kytest::data_dir();
    REQUIRE_FACE_NETWORK(HLXFaceLib::FaceMeshEstimator::s_inq_installed(HLXVisionLib::VString(built.string())) &&
                             fs::exists(built / "shape_predictor_68_face_landmarks.dat"),
                         "The face mesh network or dlib's predictor");
    // "named" is text the message must contain, so a failure for some other reason does not pass.
    // The second case's line stops after the width, without a height or a mouth state.
    const struct {
        const char* what;
        const char* list;  // nullptr: no list file
        const char* named;
    } cases[] = {
        {"no list", nullptr, "mouth list"},
        {"a line that is not an entry", "a.jpg html 1 2 30\n", "mouth list"},
        {"a missing picture", "missing.jpg html 1 2 30 40 open\n", "missing.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = fresh_root("lip_models_bad_");
        // The networks are linked into the scratch data folder, so the tool finds them there while
        // its output folders stay apart from the build's own data.
        fs::create_directory_symlink(built / "face_networks", root / "data" / "face_networks");
        fs::create_symlink(fs::canonical(built / "shape_predictor_68_face_landmarks.dat"),
                           root / "data" / "shape_predictor_68_face_landmarks.dat");
        for (const char* sub : {"lf", "mcc"}) {
            fs::create_directories(root / "data" / sub);
            std::ofstream(root / "data" / sub / "kept.txt") << "earlier data\n";
        }
        // Without a list text no file is written, but its path is still passed to the tool.
        if (c.list)
            std::ofstream(root / "mouths.txt") << c.list;
        const ToolRun r = run_tool(root, root / "mouths.txt");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.messages.find(c.named), std::string::npos) << r.messages;
        // Besides the earlier files being kept, no lf.part or mcc.part may remain beside them
        // after a failure.
        for (const char* sub : {"lf", "mcc"}) {
            EXPECT_TRUE(fs::exists(root / "data" / sub / "kept.txt")) << sub;
            EXPECT_FALSE(fs::exists(root / "data" / (std::string(sub) + ".part"))) << sub;
        }
        // Removing the tree removes the links themselves and not the networks they point to.
        fs::remove_all(root);
    }
}
