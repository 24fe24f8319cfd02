// The seeds of the body-parts fuzz harness, and every finding kept so far,
// go through its readers on every test run; an inconsistency aborts. The
// seeds named good_ are records their reader accepts.
#include "fuzz/fuzz_body_parts.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(BodyPartsFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files = visiontest::replay_fuzz_inputs_through_file("fuzz_body_parts", fuzz_body_parts_one);
    // A lower bound, so new findings can be added without editing the test, while an empty or
    // missing corpus still fails instead of passing with nothing read.
    EXPECT_GE(files, 13);
}

TEST(BodyPartsFuzzCorpus, SeedsNamedGoodAreAccepted)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("input.bin");
    visiontest::Messages quiet;
    int good = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_body_parts")) {
        if (file.find("good_") == std::string::npos)
            continue;
        SCOPED_TRACE(file);
        const QByteArray all = visiontest::file_bytes(file);
        // A seed needs its selector byte and at least one byte of record; this also makes reading
        // all[0] valid.
        ASSERT_GT(all.size(), 1);
        // The record without its selector. It stays a local so that the pointer given to ZData
        // remains valid throughout the switch.
        const QByteArray bytes = all.mid(1);
        const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
        ZRMemory in(data);
        bool ok = false;
        // The first byte modulo 8 picks the reader: 11 gives case 3, and 7 gives the default. The
        // cast matters where char is signed: 0x83 is 131 and gives 3, but as -125 it would give -5
        // and land in the default.
        switch (static_cast<unsigned char>(all[0]) % 8) {
        case 0: {
            BodySculpting::BodyModelFace f;
            // Success alone is not enough: a reader that returns true but leaves the object empty
            // must fail here, and the other cases ask the same of their types.
            ok = f.read_from_stream(in) && f.inq_feature_points().inq_no_points() > 0;
            break;
        }
        case 1: {
            BodySculpting::BodyModelFace f;
            ok = f.read_from_stream_rect(in) && f.inq_feature_points().inq_no_points() > 0;
            break;
        }
        case 2: {
            HLXFaceLib::VFaceResult r;
            ok = r.read_from_stream(in) && !r.inq_is_empty();
            break;
        }
        case 3: {
            // This reader takes a VFile, so the record is first written to the scratch file, whose
            // path is reused from seed to seed.
            ASSERT_TRUE(visiontest::put_file_bytes(path, bytes));
            HLXVisionLib::VFile f(HLXVisionLib::VString(path.c_str()), HLXVisionLib::VFile::READ);
            HLXFaceLib::VFaceResult r;
            ok = r.read(&f) && !r.inq_is_empty();
            break;
        }
        case 4: {
            HLXVisionLib::VXmlDoc doc;
            // The document must parse before its root can be handed to the reader; a seed that is
            // not well-formed ends the test here.
            ASSERT_TRUE(doc.load_data(bytes.constData(), static_cast<size_t>(bytes.size())));
            BodySculpting::BodyModelFace f;
            ok = f.read_from_xml(doc.inq_root()) && f.inq_feature_points().inq_no_points() > 0;
            break;
        }
        case 5: {
            BodySculpting::HandsFeet h;
            ok = h.read_from_stream(in) && h.inq_initialised() && h.inq_limb(3u).inq_size() > 0;
            break;
        }
        case 6: {
            ASSERT_TRUE(visiontest::put_file_bytes(path, bytes));
            HLXVisionLib::VFile f(HLXVisionLib::VString(path.c_str()), HLXVisionLib::VFile::READ);
            BodySculpting::HandsFeet h;
            ok = h.read_binary(f) && h.inq_initialised() && h.inq_limb(3u).inq_size() > 0;
            break;
        }
        default: {
            HLXVisionLib::VXmlDoc doc;
            ASSERT_TRUE(doc.load_data(bytes.constData(), static_cast<size_t>(bytes.size())));
            BodySculpting::HandsFeet h;
            ok = h.read_from_xml(doc.inq_root()) && h.inq_initialised() && h.inq_limb(3u).inq_size() > 0;
            break;
        }
        }
        EXPECT_TRUE(ok);
        ++good;
    }
    // Guards against a loop that matched no or few names, which would otherwise pass without
    // reading a record.
    EXPECT_GE(good, 8);
}
