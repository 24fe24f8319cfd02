/*
 * Exercises a project that holds one photograph with its faces, crop, thumbnail, background and a
 * block of session presets. The presets tests send data round a full loop: a manager on a
 * temporary directory is filled, copied into the project's block, copied out into a second manager
 * and compared as one string. Refused calls are checked by capturing the Qt log and counting the
 * messages that name the method. Faces and thumbnails are handed over as raw pointers, so part of
 * the ownership checking falls to AddressSanitizer rather than to an expectation.
 */
#include "Beautifier/FaceProject/KYSuperProject.h"

#include "Beautifier/Background/KYBackground.h"

#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/PhotoImage.h"
#include "Beautifier/Presets/KYPreset.h"
#include "Beautifier/Presets/KYPresetsManager.h"
#include "Beautifier/Presets/KYSessionPresetsWriter.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The tests look at the photograph's identity, size and rotation and not at its pixels, so a
// cleared map is enough.
std::shared_ptr<PhotoImage> photo_of(int w, int h)
{
    auto map = std::make_shared<ZGeneralPixelMap>(w, h, zpf_bgra8);
    map->clear();
    return std::make_shared<PhotoImage>(map);
}

// Counts messages, not occurrences: a message that contains the text twice adds one. Callers
// compare with an exact number, so the capture should cover just the calls under test.
int warnings_naming(const spinetest::QtLogCapture& log, const std::string& what)
{
    int n = 0;
    for (const auto& m : log.messages())
        n += m.text.find(what) != std::string::npos ? 1 : 0;
    return n;
}

struct Manager
{
    // Declared before the manager on purpose: members are destroyed in reverse order, so the
    // manager is gone before its directory is removed.
    QTemporaryDir tmp;
    KYPresetsManager m;
    Manager()
    {
        m.init(ZFileLocation(tmp.path() + "/b", true), ZFileLocation(tmp.path() + "/u", true), beautyculture_default);
    }
    // The preset is built with section_none, yet session() finds it in section 0. New presets go
    // on top, so adding "one" and then "two" lists "two" first.
    void add_session(const char* name, const char* data)
    {
        auto p = std::make_shared<KYPreset>(ZUString(L""), QString(name), KYPreset::section_none, KYPreset::type_user);
        p->set_data(ZData(data));
        m.add_preset(p);
    }
    // Section 0 as "name=data;" in list order.
    std::string session() const
    {
        KYPresetsManager::presets_list_t list;
        std::string out;
        // A section that can't be listed reads as an empty string, the same as a section with no
        // presets.
        if (!m.get_presets_list(0, &list))
            return out;
        // The data is copied with its byte count, so it need not end in a zero byte.
        for (const auto& p : list)
            out += p->inq_name().toStdString() + "=" +
                   std::string(reinterpret_cast<const char*>(p->inq_data().inq_data()),
                               static_cast<size_t>(p->inq_data().inq_nbytes())) +
                   ";";
        return out;
    }
};

TEST(KYSuperProject, NewProjectDefaults)
{
    KYSuperProject p;
    EXPECT_TRUE(p.inq_project_path().inq_is_empty());
    EXPECT_EQ(p.inq_original_image(), nullptr);
    EXPECT_EQ(p.inq_thumbnail_image(), nullptr);
    EXPECT_EQ(p.inq_no_faces(), 0);
    EXPECT_TRUE(p.inq_cropped_image_bounds().inq_is_null());
    // -1 stands for no current face, since 0 is a valid index once a face is added.
    EXPECT_EQ(p.inq_current_face_index(), -1);
    EXPECT_EQ(p.inq_session_presets_data(), nullptr);
    EXPECT_EQ(p.inq_restore_mask(), nullptr);
    EXPECT_EQ(p.inq_face_mode().strlen(), 0);
    EXPECT_EQ(p.inq_n_processed_faces(), 0);
    EXPECT_EQ(p.inq_image_rotate(), 0) << "no photograph";
    EXPECT_EQ(p.inq_face(0), nullptr);
    EXPECT_EQ(p.inq_face(-1), nullptr);

    auto photo = photo_of(8, 6);
    KYSuperProject q(photo);
    EXPECT_EQ(q.inq_original_image(), photo);
    EXPECT_TRUE(q.inq_cropped_image_bounds().inq_is_null());
    // Set after q was built, so the expectation below holds only if q reads the rotation from the
    // shared photograph and keeps no early copy.
    photo->set_rotate(3);
    EXPECT_EQ(q.inq_image_rotate(), 3);
}

// add_face hands the raw pointer to the project, which is why no face added here is deleted by the
// test.
TEST(KYSuperProject, FacesAreOwnedAndUnlinked)
{
    KYSuperProject p;
    auto* a = new KYProject;
    auto* b = new KYProject;
    auto* c = new KYProject;
    p.add_face(a);
    p.add_face(b);
    p.add_face(c);
    {
        spinetest::QtLogCapture log;
        // A duplicate and a null are both refused with a warning each, and the count stays at 3. A
        // second entry for b would give one object two places in the owning list.
        p.add_face(b);
        p.add_face(nullptr);
        EXPECT_EQ(warnings_naming(log, "KYSuperProject::add_face"), 2);
    }
    ASSERT_EQ(p.inq_no_faces(), 3);
    EXPECT_EQ(p.inq_face(0), a);
    EXPECT_EQ(p.inq_face(2), c);
    EXPECT_EQ(p.inq_face(3), nullptr);

    // Unlinked, not deleted: the caller takes b back (ASan reports a double
    // delete or a leak otherwise).
    p.remove_face(b);
    ASSERT_EQ(p.inq_no_faces(), 2);
    EXPECT_EQ(p.inq_face(0), a);
    EXPECT_EQ(p.inq_face(1), c);
    // Lives on the stack, so the project must neither adopt nor delete it.
    KYProject outside;
    p.remove_face(&outside);
    p.remove_face(nullptr);
    EXPECT_EQ(p.inq_no_faces(), 2) << "an absent face changes nothing";
    b->set_is_processed(true);
    // Puts b back under the project's ownership; left out, the test would have to delete b itself.
    // With b and c marked and a not, the processed count is 2.
    p.add_face(b);
    c->set_is_processed(true);
    EXPECT_EQ(p.inq_n_processed_faces(), 2);

    // Moves the index away from its default, so that the -1 expected below proves a reset.
    p.set_current_face_index(1);
    p.remove_all_faces();
    EXPECT_EQ(p.inq_no_faces(), 0);
    EXPECT_EQ(p.inq_current_face_index(), -1);
    EXPECT_EQ(p.inq_n_processed_faces(), 0);
}

TEST(KYSuperProject, RemoveNonLocatedFaces)
{
    // {visible face, markup set, kept}
    struct Case { bool visible, markup, kept; };
    // A face goes only when it is visible and has no markup. The third and fifth rows match,
    // leaving three of five; the fifth also covers a removal at the very end of the list.
    const Case cases[] = {{true, true, true}, {false, false, true}, {true, false, false}, {false, true, true},
                          {true, false, false}};
    KYSuperProject p;
    std::vector<KYProject*> expected;
    for (const Case& c : cases) {
        auto* f = new KYProject;
        f->set_is_visible_face(c.visible);
        f->set_markup_set(c.markup);
        p.add_face(f);
        if (c.kept)
            expected.push_back(f);
    }
    // 4 is the last of five faces. Three remain after the removal, so the untouched index then
    // lies past the end, and a caller must choose a new one before using it.
    p.set_current_face_index(4);
    p.remove_non_located_faces();
    ASSERT_EQ(p.inq_no_faces(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(p.inq_face(static_cast<int>(i)), expected[i]) << "order kept, " << i;
    EXPECT_EQ(p.inq_current_face_index(), 4) << "left to the caller";
}

TEST(KYSuperProject, ThumbnailIsReplaced)
{
    KYSuperProject p;
    p.set_thumbnail_image(new ZGeneralPixelMap(4, 3, zpf_bgra8));
    auto* second = new ZGeneralPixelMap(2, 2, zpf_y8);
    p.set_thumbnail_image(second);  // the first is deleted (ASan: no leak)
    EXPECT_EQ(p.inq_thumbnail_image(), second);
    p.set_thumbnail_image(second);  // the same map again is kept, not deleted
    // Reading the width touches the map itself, so a map deleted by the repeated set would show up
    // here under AddressSanitizer and not just as an equal pointer.
    EXPECT_EQ(p.inq_thumbnail_image()->inq_width(), 2);
    p.set_thumbnail_image(nullptr);
    EXPECT_EQ(p.inq_thumbnail_image(), nullptr);
}

TEST(KYSuperProject, RotationTurnsPhotographFacesAndCrop)
{
    // Unequal sides make a mix-up of width and height visible in the results.
    const int W = 40, H = 30;
    // The crop (2, 3)-(10, 7) and one face point (5, 4) after a turn of r,
    // from the quarter-turn rules: 1 (y, W - x), 2 (W - x, H - y),
    // 3 (H - y, x).
    struct Case { int r; ZIntRect crop; double px, py; int rotation; };
    // For one turn the crop corner (2, 3) becomes (3, 38) and (10, 7) becomes (7, 30). The turned
    // corners are no longer lowest and highest, so they have to be sorted again, giving (3,
    // 30)-(7, 38).
    const Case cases[] = {
        {1, ZIntRect(ZIntVector2(3, 30), ZIntVector2(7, 38)), 4, 35, 1},
        {2, ZIntRect(ZIntVector2(30, 23), ZIntVector2(38, 27)), 35, 26, 2},
        {3, ZIntRect(ZIntVector2(23, 2), ZIntVector2(27, 10)), 26, 5, 3},
    };
    for (const Case& c : cases) {
        KYSuperProject p(photo_of(W, H));
        auto* face = new KYProject;
        // One point stored as x followed by y, which is why elements 0 and 1 are compared below.
        face->set_markup_shape(ZVector{5.0, 4.0});
        p.add_face(face);
        p.set_cropped_image_bounds(ZIntRect(ZIntVector2(2, 3), ZIntVector2(10, 7)));
        // The width and height passed are those before the turn.
        p.rotate_image(c.r, W, H);
        EXPECT_EQ(p.inq_image_rotate(), c.rotation) << c.r;
        EXPECT_TRUE(p.inq_cropped_image_bounds() == c.crop) << c.r;
        EXPECT_DOUBLE_EQ(face->inq_markup_shape()[0], c.px) << c.r;
        EXPECT_DOUBLE_EQ(face->inq_markup_shape()[1], c.py) << c.r;

        // A null crop has to bypass the turn rules: under one turn even the point (0, 0) would
        // come out as (0, 40).
        KYSuperProject full(photo_of(W, H));
        full.rotate_image(c.r, W, H);
        EXPECT_TRUE(full.inq_cropped_image_bounds().inq_is_null()) << "a null crop stays null, " << c.r;
    }
    // Two turns add up.
    KYSuperProject p(photo_of(W, H));
    p.rotate_image(3, W, H);
    // The sides are swapped because the first turn left the image H wide and W high. The turns add
    // up modulo 4: 3 + 3 = 6, which gives 2.
    p.rotate_image(3, H, W);
    EXPECT_EQ(p.inq_image_rotate(), 2);

    KYSuperProject none;
    spinetest::QtLogCapture log;
    // With no photograph there is nothing to hold the rotation, so the call warns once and the
    // value stays 0.
    none.rotate_image(1, W, H);
    EXPECT_EQ(warnings_naming(log, "KYSuperProject::rotate_image"), 1);
    EXPECT_EQ(none.inq_image_rotate(), 0);
}

TEST(KYSuperProject, SessionPresetsTravelThroughTheBlock)
{
    Manager from;
    from.add_session("one", "AAA");
    from.add_session("two", "BB");
    const std::string listed = from.session();
    ASSERT_EQ(listed, "two=BB;one=AAA;");

    KYSuperProject p;
    p.copy_session_presets_from(&from.m);
    ASSERT_NE(p.inq_session_presets_data(), nullptr);
    const ZData& block = *p.inq_session_presets_data();
    // Must stop the test on failure, as the next line reads eight bytes straight from the block.
    ASSERT_GE(block.inq_nbytes(), 10);
    // The length is given explicitly because the signature ends in a zero byte, where a string
    // built from the bare literal would stop.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.inq_data()), 8), std::string("!#KYPR\n\0", 8));

    Manager to;
    to.add_session("old", "X");
    p.copy_session_presets_to(&to.m);
    // Each read preset goes on top, so the list turns round once more.
    EXPECT_EQ(to.session(), "one=AAA;two=BB;") << "cleared, then read";

    // Without a block the manager keeps its presets.
    KYSuperProject empty;
    Manager keep;
    keep.add_session("mine", "M");
    empty.copy_session_presets_to(&keep.m);
    EXPECT_EQ(keep.session(), "mine=M;");

    // A manager without session presets gives a block of an empty stream.
    Manager none;
    p.copy_session_presets_from(&none.m);
    ASSERT_NE(p.inq_session_presets_data(), nullptr);
    // An empty block still counts as a block: copying it clears the target. Only a project with no
    // block at all leaves the target's presets alone, as with "mine" above.
    Manager after;
    after.add_session("gone", "G");
    p.copy_session_presets_to(&after.m);
    EXPECT_EQ(after.session(), "");
}

TEST(KYSuperProject, SessionPresetsCutBlockReadsAsItWasWritten)
{
    // A damaged block: the copy stops where the stream breaks and keeps
    // what was read before.
    Manager from;
    from.add_session("a", "1");
    from.add_session("b", "2");
    KYSuperProject p;
    p.copy_session_presets_from(&from.m);
    const ZData whole = *p.inq_session_presets_data();
    // The stream follows list order, b and then a, so losing the last four bytes leaves b whole
    // and breaks what comes after it.
    auto cut = std::make_shared<ZData>(whole, 0, whole.inq_nbytes() - 4);
    p.set_session_presets_data(cut);
    Manager to;
    p.copy_session_presets_to(&to.m);
    EXPECT_EQ(to.session(), "b=2;") << "the first preset of the stream, then the break";
}

// Writes one preset object and then throws, as a failing stream would.
class ThrowingPresetsWriter : public KYSessionPresetsWriter
{
public:
    // The flag picks the exception type, so that the copy is tried against both a ZException and a
    // standard one. The null manager suffices because the overridden write_objects never uses it.
    explicit ThrowingPresetsWriter(bool std_error) : KYSessionPresetsWriter(nullptr), std_error(std_error) {}
    void write_objects() override
    {
        // The object is begun and ended before the throw, so output already exists when the
        // failure comes. That partial output must not reach the project.
        ZWMemory& out = begin_object(obj_preset);
        out.put_utf8(QString("half"));
        end_object(false, false);
        if (std_error)
            throw std::bad_alloc();
        throw ZException("test", 1);
    }

private:
    bool std_error;
};

TEST(KYSuperProject, SessionPresetsWriteFailureKeepsThePreviousBlock)
{
    Manager from;
    from.add_session("kept", "K");
    for (bool std_error : {false, true}) {
        KYSuperProject p;
        p.copy_session_presets_from(&from.m);
        const auto before = p.inq_session_presets_data();
        ASSERT_NE(before, nullptr);
        // Kept for its size. The pointer comparison shows that the block was not exchanged, while
        // the size and the later read into a manager show that its content was left alone.
        const ZData copy = *before;

        ThrowingPresetsWriter failing(std_error);
        spinetest::QtLogCapture log;
        EXPECT_FALSE(p.copy_session_presets_from(&failing));
        EXPECT_EQ(warnings_naming(log, "KYSuperProject::copy_session_presets_from"), 1);
        ASSERT_EQ(p.inq_session_presets_data(), before) << "the same block";
        ASSERT_EQ(p.inq_session_presets_data()->inq_nbytes(), copy.inq_nbytes());
        Manager to;
        p.copy_session_presets_to(&to.m);
        EXPECT_EQ(to.session(), "kept=K;");

        // Without a previous block there is still none.
        KYSuperProject fresh;
        // The log is still capturing, but the single warning was counted before this second
        // failing call.
        EXPECT_FALSE(fresh.copy_session_presets_from(&failing));
        EXPECT_EQ(fresh.inq_session_presets_data(), nullptr);
    }
}

// The multi-face project's edge cases, one row each.
TEST(KYSuperProject, EdgeCases)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough since the lambdas capture nothing. Each row builds
        // its own objects, so rows don't depend on their order.
        bool (*holds)();
    };
    const Case cases[] = {
        {"the turn of a project without a photograph is 0", [] { return KYSuperProject().inq_image_rotate() == 0; }},
        {"a turn leaves a null crop null",
         [] {
             KYSuperProject p(photo_of(20, 10));
             p.rotate_image(1, 20, 10);
             return p.inq_cropped_image_bounds().inq_is_null() && p.inq_image_rotate() == 1;
         }},
        {"the unlocated visible face goes; a located one and an invisible one stay",
         [] {
             KYSuperProject p;
             auto* located = new KYProject;
             located->set_markup_set(true);
             auto* invisible = new KYProject;
             invisible->set_is_visible_face(false);
             // A fresh face counts as visible and without markup, so this one is removed. Being
             // first, it also makes the two survivors move down to indices 0 and 1.
             p.add_face(new KYProject);
             p.add_face(located);
             p.add_face(invisible);
             p.remove_non_located_faces();
             return p.inq_no_faces() == 2 && p.inq_face(0) == located && p.inq_face(1) == invisible;
         }},
        {"after removing all faces: index -1, no processed face",
         [] {
             KYSuperProject p;
             auto* f = new KYProject;
             f->set_is_processed(true);
             p.add_face(f);
             p.set_current_face_index(0);
             p.remove_all_faces();
             return p.inq_current_face_index() == -1 && p.inq_n_processed_faces() == 0 && p.inq_no_faces() == 0;
         }},
        {"copying session presets without a block leaves the manager as it was",
         [] {
             Manager m;
             m.add_session("stays", "S");
             KYSuperProject().copy_session_presets_to(&m.m);
             return m.session() == "stays=S;";
         }},
        {"removing a face that is not there does nothing",
         [] {
             KYSuperProject p;
             p.add_face(new KYProject);
             KYProject other;
             p.remove_face(&other);
             return p.inq_no_faces() == 1;
         }},
        {"a new project has a default background (one original-photograph layer below and above)",
         [] {
             KYSuperProject p;
             // The null test comes first, so a missing background fails the row and is never
             // dereferenced.
             return p.inq_background() &&
                    p.inq_background()->inq_layers(KYBackground::section_background).size() == 1 &&
                    p.inq_background()->inq_layers(KYBackground::section_foreground).size() == 1 &&
                    p.inq_background()->inq_layers(KYBackground::section_overlays).empty();
         }},
    };
    // EXPECT lets the remaining rows run after a failure, and the text names the row that failed.
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds()) << c.what;
}

}  // namespace
