// The seeds of the shape-model component harness, and every finding kept
// so far, go through its readers on every test run; an inconsistency
// aborts.
#include "fuzz/fuzz_shape_prior_files.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Models/VShapeBase.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

using namespace HLXVisionLib;

TEST(VShapePriorFilesFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_shape_prior_files")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_shape_prior_files_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
            ++files;
        }
    EXPECT_GE(files, 9);
}

// The seeds reach the readers: the aligner with a partly set template, the
// k-template aligner with templates of two sizes, and a template count far
// beyond the templates present, which stops at the first missing one.
TEST(VShapePriorFilesFuzzCorpus, SeedsNameAlignersThatRead)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_shape_prior_files/";
    auto read = [&](const char* file) {
        const QByteArray b = visiontest::file_bytes(corpus + file);
        VXmlDoc doc;
        EXPECT_TRUE(doc.load_data(b.constData() + 1, static_cast<size_t>(b.size() - 1)));
        return VPipelineComponentBase::read_component_from_xml(doc.inq_root(), true);
    };
    visiontest::Messages m;
    const auto p = std::dynamic_pointer_cast<VProcrustes>(read("procrustes_template.xml"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->no_iteration, 4u);
    ASSERT_EQ(p->inq_template().size(), 3u);
    EXPECT_FALSE(p->inq_template()[2].inq_is_set());
    const auto k = std::dynamic_pointer_cast<VKProcrustes>(read("k_procrustes_mixed_sizes.xml"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->inq_no_templates(), 2u);
    EXPECT_EQ(k->inq_template_array(1).inq_no_cols(), 4u);
    const auto huge = std::dynamic_pointer_cast<VKProcrustes>(read("k_procrustes_huge_count.xml"));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->inq_no_templates(), 1u);
    EXPECT_TRUE(m.has("VKProcrustes::read_params_from_xml -- template_1 is missing\n"));
}

// The factor prior's seeds: a model side file that reads, the same file cut
// in half and a document whose side file is missing, which read nothing.
TEST(VShapePriorFilesFuzzCorpus, FactorPriorSeedsReadTheirSideFile)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_shape_prior_files/";
    const struct {
        const char* file;
        bool reads;
    } seeds[] = {{"factor_prior.bin", true}, {"factor_prior_truncated_side.bin", false},
                 {"factor_prior_no_side_file.bin", false}};
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.file);
        const QByteArray b = visiontest::file_bytes(corpus + s.file);
        ASSERT_GT(b.size(), 1);
        EXPECT_EQ(b[0], 2);
        const int nul = b.indexOf('\0', 1);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString side = QDir(dir.path()).filePath("side.bin");
        if (nul > 0) {
            QFile f(side);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(b.mid(nul + 1));
        }
        QByteArray text = b.mid(1, nul > 0 ? nul - 1 : -1);
        text.replace("@SIDE@", side.toUtf8());
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(text.constData(), static_cast<size_t>(text.size())));
        visiontest::Messages m;
        VShapeFactor f;
        ASSERT_TRUE(f.read_config_from_xml(doc.inq_root().inq_first_child()));
        EXPECT_EQ(f.no_factors, 2);
        EXPECT_TRUE(f.project_to_subspace_after);
        EXPECT_EQ(f.read_params_from_xml(doc.inq_root().inq_first_child().inq_next_sibling()), s.reads);
        EXPECT_EQ(f.no_points, s.reads ? 5 : 0);
        fuzz_shape_prior_files_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
    }
}

// The closest-examples prior's seeds: its float side file of twelve
// five-point shapes, and the same file cut to a third, which reads nothing.
TEST(VShapePriorFilesFuzzCorpus, ClosestPriorSeedsReadTheirSideFile)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_shape_prior_files/";
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        const QByteArray b =
            visiontest::file_bytes(corpus + (whole ? "factor_closest_prior.bin" : "factor_closest_truncated_side.bin"));
        ASSERT_GT(b.size(), 1);
        const int nul = b.indexOf('\0', 1);
        ASSERT_GT(nul, 0);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString side = QDir(dir.path()).filePath("side.bin");
        {
            QFile f(side);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(b.mid(nul + 1));
        }
        QByteArray text = b.mid(1, nul - 1);
        text.replace("@SIDE@", side.toUtf8());
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(text.constData(), static_cast<size_t>(text.size())));
        visiontest::Messages m;
        VShapeFactorClosest f;
        ASSERT_TRUE(f.read_config_from_xml(doc.inq_root().inq_first_child()));
        EXPECT_EQ(f.no_closest, 6);
        EXPECT_EQ(f.no_factors, 2);
        EXPECT_EQ(f.read_params_from_xml(doc.inq_root().inq_first_child().inq_next_sibling()), whole);
        EXPECT_EQ(f.inq_training_data().inq_no_cols(), whole ? 12u : 0u);
        EXPECT_EQ(f.no_points, whole ? 5 : 0);
        fuzz_shape_prior_files_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
    }
}

// The seeds of the independent, PPCA, chain, triangulated and clustered
// chain priors read through the factory as their kind with four points;
// a triangulated side file whose list count is far beyond its bytes and
// one cut short leave the prior without a model, and a chain document
// whose side file is missing raises VFile's open error, which the harness
// catches.
TEST(VShapePriorFilesFuzzCorpus, OtherPriorSeedsReadTheirSideFile)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_shape_prior_files/";
    const struct {
        const char* file;
        const char* kind;
        bool reads;
    } seeds[] = {{"independent_prior.bin", "VShapeIndependent", true},
                 {"ppca_prior.bin", "VShapePPCA", true},
                 {"chain_prior.bin", "VShapeChain", true},
                 {"triangulate_prior.bin", "VShapeTriangulate", true},
                 {"clustered_chain_prior.bin", "VShapeClusteredChain", true},
                 {"triangulate_huge_count.bin", "VShapeTriangulate", false},
                 {"triangulate_short_side.bin", "VShapeTriangulate", false},
                 {"chain_no_side_file.bin", "VShapeChain", false}};
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.file);
        const QByteArray b = visiontest::file_bytes(corpus + s.file);
        ASSERT_GT(b.size(), 1);
        EXPECT_EQ(b[0], 2);
        const int nul = b.indexOf('\0', 1);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString side = QDir(dir.path()).filePath("side.bin");
        if (nul > 0) {
            QFile f(side);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(b.mid(nul + 1));
        }
        QByteArray text = b.mid(1, nul > 0 ? nul - 1 : -1);
        text.replace("@SIDE@", side.toUtf8());
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(text.constData(), static_cast<size_t>(text.size())));
        visiontest::Messages m;
        std::shared_ptr<VShapeBase> read;
        bool raised = false;
        try {
            read = std::dynamic_pointer_cast<VShapeBase>(VPipelineComponentBase::read_component_from_xml(doc.inq_root(), true));
        } catch (const VException&) {
            raised = true;
        }
        EXPECT_EQ(raised, nul < 0 && std::string(s.kind) != "VShapeIndependent");
        if (s.reads) {
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->inq_sub_component_name(), s.kind);
            EXPECT_EQ(read->no_points, 4);
        } else {
            EXPECT_TRUE(read == nullptr || read->no_points == 0);
        }
        fuzz_shape_prior_files_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
    }
}
