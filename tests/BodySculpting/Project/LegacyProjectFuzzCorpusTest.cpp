// The seeds of the older-project-file fuzz harness, and every finding kept
// so far, go through the readers on every test run; an inconsistency
// aborts. The seeds (a form byte first: even XML, odd binary) named good_
// are read with the persons their name gives; the bad_ ones are refused and
// leave the project as it was. The good seeds hold the person of the seed
// test below and write back to their own bytes.
#include "fuzz/fuzz_legacy_project.h"

#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <string>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

const std::string corpus = "/fuzz/corpus/fuzz_legacy_project";

void replay(const uint8_t* data, size_t size, const std::string& path)
{
    fuzz_legacy_project_one(data, size, path);
}

// The project the good seeds were written from: one standing person laid
// out under the unit prior, its warped copy, the spines-at-the-back order.
std::unique_ptr<BodyModelProject> seed_project()
{
    auto project = std::make_unique<BodyModelProject>(VImage());
    const auto person = bodytest::standing_model();
    project->add_new_body(person.get());
    project->initialise_warped_body_models(true);
    return project;
}

QByteArray written(BodyModelProject& project, const std::string& path)
{
    EXPECT_TRUE(project.save_binary_xml_old(VString(path.c_str())));
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(LegacyProjectFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files = visiontest::replay_fuzz_inputs_through_file("fuzz_legacy_project", replay);
    EXPECT_GE(files, 6);
}

TEST(LegacyProjectFuzzCorpus, GoodSeedsAreAcceptedAndBadSeedsRefused)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    // The bytes written to path and read from there into a project.
    const auto load = [&](const QByteArray& bytes, bool flag, const std::string& path, BodyModelProject* into) {
        {
            QFile f(QString::fromStdString(path));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        return into->load_binary_xml_old(VString(path.c_str()), false, flag);
    };
    int good = 0, bad = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + corpus)) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        SCOPED_TRACE(name);
        const QByteArray bytes = visiontest::file_bytes(file);
        ASSERT_GT(bytes.size(), 1);
        const std::string path = dir.file("seed") + ((bytes[0] & 1) == 0 ? ".xml" : ".bin");
        BodyModelProject project{VImage()};
        const auto held = bodytest::standing_model_at(40, 1.0, false);
        project.add_new_body(held.get());
        BodyModel* first = project.inq_body_model(0);
        const bool ok = load(bytes.mid(1), (bytes[0] & 2) != 0, path, &project);
        if (name.rfind("good_", 0) == 0) {
            EXPECT_TRUE(ok);
            const unsigned int want = name.find("_none") != std::string::npos ? 0u : 1u;
            EXPECT_EQ(project.inq_no_body_models(), want);
            for (unsigned int i = 0; i < project.inq_no_body_models(); ++i)
                EXPECT_EQ(project.inq_body_model(i)->inq_no_curve_sets(), 5u);
            ++good;
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(project.inq_no_body_models(), 1u);
            EXPECT_EQ(project.inq_body_model(0), first);
            ++bad;
        }
    }
    EXPECT_GE(good, 3);
    EXPECT_GE(bad, 3);

    // The whole-project seeds hold the seed project's person (its curves
    // within single precision: spline solves make them), the binary one in
    // the writer's layout (the length of what it writes today; the XML
    // numbers' lengths vary), and a project read from them writes the same
    // bytes cycle after cycle; the XML seed writes back to its own bytes.
    const auto want = seed_project();
    for (const char* form : {"xml", "bin"}) {
        SCOPED_TRACE(form);
        const QByteArray seed = visiontest::file_bytes(kytest::source_dir() + corpus + "/good_" + form + "_one");
        ASSERT_GT(seed.size(), 1);
        const bool flag = (seed[0] & 2) != 0;
        // The writer names the project's picture after the file: one name
        // for every file here.
        const std::string path = dir.file(std::string("walk.") + form);
        const QByteArray fresh = written(*want, path);
        if (std::string(form) == "bin") {
            EXPECT_EQ(seed.size(), fresh.size() + 1);
        }
        BodyModelProject read{VImage()};
        ASSERT_TRUE(load(seed.mid(1), flag, path, &read));
        ASSERT_EQ(read.inq_no_body_models(), 1u);
        bodytest::expect_same_curve_layout(*want->inq_body_model(0), *read.inq_body_model(0));
        const QByteArray back = written(read, path);
        if (std::string(form) == "xml") {
            EXPECT_EQ(seed.mid(1), back);
        }
        BodyModelProject again{VImage()};
        ASSERT_TRUE(load(back, flag, path, &again));
        EXPECT_EQ(back, written(again, path));
    }
}
