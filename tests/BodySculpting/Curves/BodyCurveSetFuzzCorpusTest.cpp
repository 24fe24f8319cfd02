// The seeds of the curve-set fuzz harness, and every finding kept so far, go
// through its readers on every test run; an inconsistency aborts. The seeds
// named good_ are the writers' forms of edited right-arm sets, which the
// readers accept.
#include "fuzz/fuzz_body_curve_set.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(BodyCurveSetFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files = visiontest::replay_fuzz_inputs_through_file("fuzz_body_curve_set", fuzz_body_curve_set_one);
    EXPECT_GE(files, 6);
}

TEST(BodyCurveSetFuzzCorpus, SeedsNamedGoodAreAccepted)
{
    using namespace BodySculpting;
    using namespace HLXVisionLib;
    kytest::ScratchDir dir;
    const std::string path = dir.file("input.bin");
    visiontest::Messages quiet;
    int good = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_body_curve_set")) {
        if (file.find("good_") == std::string::npos)
            continue;
        SCOPED_TRACE(file);
        const QByteArray all = visiontest::file_bytes(file);
        ASSERT_GT(all.size(), 1);
        const QByteArray bytes = all.mid(1);
        BodyCurveSet s(*fuzz_body_curve_set_detail::scene().set);
        bool ok = false;
        switch (static_cast<unsigned char>(all[0]) % 3) {
        case 0: {
            const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
            ZRMemory in(data);
            ok = s.read_from_stream(in);
            break;
        }
        case 1: {
            ASSERT_TRUE(visiontest::put_file_bytes(path, bytes));
            VFile f(VString(path.c_str()), VFile::READ);
            ok = s.read_binary(f, true);
            break;
        }
        default: {
            VXmlDoc doc;
            ASSERT_TRUE(doc.load_data(bytes.constData(), static_cast<size_t>(bytes.size())));
            ok = s.read_from_xml(doc.inq_root(), false);
            break;
        }
        }
        EXPECT_TRUE(ok);
        EXPECT_GT(s.inq_no_constrained_positions(), 0);
        ++good;
    }
    EXPECT_GE(good, 3);
}
