// The seeds of the face networks' folder harness, and every finding kept, go
// through the manifest and graph reading on every test run; an inconsistency
// aborts. The seeds are the installed manifest (its graphs absent) and small
// manifests for one graph file: matching, a size one short, a digest
// altered, a name listed twice or given as a path, an empty file.
#include "fuzz/fuzz_face_network_files.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(FaceNetworkFilesFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    const std::string folder = dir.path();
    const int files = visiontest::replay_fuzz_inputs("fuzz_face_network_files", [&](const QByteArray& bytes) {
        fuzz_face_network_files_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()), folder);
    });
    EXPECT_GE(files, 8);
}

TEST(FaceNetworkFilesFuzzCorpus, OnlyTheMatchingLineReadsTheGraph)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    const std::string graph = "graph bytes";
    // printf 'graph bytes' | sha256sum
    const std::string digest = "26d0900dac51fc6d16dfda2b932b2eeb10c2b3c1517d6e6365e224d05c23fcc3";
    struct Case {
        const char* what;
        std::string manifest;
        bool reads;
    };
    const std::string lips = HLXFaceLib::FaceNetworkFiles::face_mesh_lips_graph;
    const Case cases[] = {
        {"matching", lips + " 11 " + digest + "\n", true},
        {"CRLF lines and blank lines", "\r\n" + lips + " 11 " + digest + "\r\n\r\n", true},
        {"a size one long", lips + " 12 " + digest + "\n", false},
        {"a size one short", lips + " 10 " + digest + "\n", false},
        {"another graph's line only", std::string(HLXFaceLib::FaceNetworkFiles::iris_graph) + " 11 " + digest + "\n", false},
        {"upper-case digest", lips + " 11 " + QString::fromStdString(digest).toUpper().toStdString() + "\n", false},
        {"a fourth field", lips + " 11 " + digest + " x\n", false},
        {"a bad line after it", lips + " 11 " + digest + "\nnot a line\n", false},
        {"beyond the largest manifest", lips + " 11 " + digest + "\n" + std::string(70000, '\n'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.manifest + '\0' + graph;
        fuzz_face_network_files_one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), dir.path());
        std::string got;
        EXPECT_EQ(HLXFaceLib::FaceNetworkFiles::s_read_graph(HLXVisionLib::VString(dir.path()), lips, &got), c.reads);
        EXPECT_EQ(got, c.reads ? graph : std::string());
    }
}
