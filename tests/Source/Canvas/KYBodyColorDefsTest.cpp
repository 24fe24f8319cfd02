// The markup colours, read partly from the interface's properties table,
// and the cursor stack over Qt's override cursors.
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyCursor.h"
#include "Source/Canvas/VWaitCursor.h"

#include "tests/Source/Application/PropertiesTestSupport.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <random>
#include <vector>

namespace {

// Text of the form #rrggbb gives an opaque colour, and QColor equality compares alpha too, so an
// expected value from here also requires alpha 255.
QColor hex(const char* h)
{
    return QColor(QString::fromLatin1(h));
}

// The shape of the top override cursor; -1 when there is none.
int top_cursor()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? static_cast<int>(c->shape()) : -1;
}

// The number of override cursors on Qt's stack (they are popped and put
// back).
int stack_depth()
{
    // Qt exposes only the top override cursor, so counting means popping until none is left. With
    // an arrow under a cross, shapes becomes {cross, arrow}. Only the shape is kept, so a cursor
    // with its own bitmap would not survive the round trip.
    std::vector<Qt::CursorShape> shapes;
    while (QGuiApplication::overrideCursor()) {
        shapes.push_back(QGuiApplication::overrideCursor()->shape());
        QGuiApplication::restoreOverrideCursor();
    }
    // Pushing in reverse puts the deepest cursor back first; forward order would turn the stack
    // upside down.
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it)
        QGuiApplication::setOverrideCursor(QCursor(*it));
    return static_cast<int>(shapes.size());
}

}  // namespace

TEST(KYBodyColorDefs, Tables)
{
    // The properties have to be available before defs is built, because some of the colours come
    // from them.
    ASSERT_TRUE(propertiestest::ensure_properties());
    const KYBodyColorDefs defs;
    // Numbers 3 to 15 have their own rows; 16 and -1 lie just outside and both expect white with
    // #eaeaea.
    const struct {
        int n;
        const char* vertex;
        const char* edge;
    } rows[] = {
        {3, "#ff7f00", "#eaeaea"}, {4, "#e88815", "#e88815"}, {5, "#e8c558", "#1c8e04"}, {6, "#056300", "#e8c558"},
        {7, "#1c8e04", "#7fe25a"}, {8, "#7fe25a", "#ffffff"}, {9, "#ffffff", "#eaeaea"}, {10, "#c91172", "#eaeaea"},
        {11, "#d84c99", "#d84c99"}, {12, "#e77bdb", "#1585ca"}, {13, "#153dbc", "#e77bdb"}, {14, "#1585ca", "#5bd1ec"},
        {15, "#5bd1ec", "#eaeaea"}, {16, "#ffffff", "#eaeaea"}, {-1, "#ffffff", "#eaeaea"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(defs.inq_vertex_color(r.n), hex(r.vertex)) << r.n;
        EXPECT_EQ(defs.inq_edge_color(r.n), hex(r.edge)) << r.n;
    }
    // The index is the curve set. Sets 0, 1, 3 and 4 expect the vertex colours of 7, 4, 14 and 11
    // in the table above.
    const char* sets[] = {"#1c8e04", "#e88815", "#ffffff", "#1585ca", "#d84c99", "#eaeaea"};
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(defs.inq_curve_set_color(s), hex(sets[s])) << s;

    // Names match by exact case: edit_face does not get the EDIT_FACE colour but the same dark
    // grey as EDIT_VIEW.
    const struct {
        const char* mode;
        QColor colour;
    } sections[] = {
        {"MARKUP_SKELETON", hex("#699797")}, {"MARKUP_VIEW", hex("#699797")},   {"EDIT_SHAPE", hex("#c5966a")},
        {"EDIT_TOOLS", hex("#c5966a")},      {"EDIT_FACE", hex("#905665")},     {"EDIT_SKIN", hex("#63796b")},
        {"EDIT_CONSTRAINTS", hex("#8c5119")}, {"EDIT_PICTURE", hex("#9e7c9f")}, {"EDIT_VIEW", QColor(45, 45, 45)},
        {"edit_face", QColor(45, 45, 45)},
    };
    for (const auto& s : sections)
        EXPECT_EQ(defs.inq_section_color(s.mode), s.colour) << s.mode;

    // Case matters here too: vector expects plain blue, not the orange of Vector. The constrained
    // entry is the one translucent colour, with alpha 122.
    const struct {
        const char* type;
        QColor colour;
    } constraints[] = {
        {"Vector", hex("#ff7f00")},       {"Rigid", hex("#056300")},        {"Affine", hex("#7fe25a")},
        {"Translation", hex("#1c8e04")},  {"Fixed", hex("#e88815")},        {"VectorGlobal", hex("#e8c558")},
        {"constrained", QColor(100, 100, 100, 122)}, {"vector", QColor(0, 0, 255)}, {"", QColor(0, 0, 255)},
    };
    for (const auto& c : constraints)
        EXPECT_EQ(defs.inq_constraint_color(c.type), c.colour) << c.type;

    EXPECT_EQ(defs.inq_background_color(), QColor(45, 45, 45, 255));
    EXPECT_EQ(defs.inq_semi_transparent_brush_alpha(), 122);
    EXPECT_EQ(defs.inq_selected_semi_transparent_brush_alpha(), 180);
    EXPECT_EQ(defs.inq_drawing_brush_alpha(), 240);
}

TEST(KYBodyCursor, KeepsItsBaseUnderEverySequence)
{
    // Depths are compared with this starting value, so cursors already on Qt's stack do not
    // disturb the test.
    const int depth = stack_depth();
    {
        KYBodyCursor stack(Qt::ArrowCursor);
        EXPECT_EQ(top_cursor(), Qt::ArrowCursor);
        stack.push_cursor(Qt::OpenHandCursor);
        stack.push_cursor(Qt::ClosedHandCursor);
        EXPECT_EQ(top_cursor(), Qt::ClosedHandCursor);
        stack.pop_cursor();
        EXPECT_EQ(stack.inq_count(), 1);
        EXPECT_EQ(top_cursor(), Qt::OpenHandCursor);
        stack.restore_original_cursor();
        EXPECT_EQ(top_cursor(), Qt::ArrowCursor);
        // Nothing is pushed any more, so this pop must leave the base alone: the depth stays one
        // above the start.
        stack.pop_cursor();
        EXPECT_EQ(top_cursor(), Qt::ArrowCursor);
        EXPECT_EQ(stack_depth(), depth + 1);

        // change: pushes with nothing pushed, else replaces the top only.
        stack.change_cursor(Qt::CrossCursor);
        EXPECT_EQ(stack.inq_count(), 1);
        EXPECT_EQ(top_cursor(), Qt::CrossCursor);
        stack.push_cursor(Qt::IBeamCursor);
        // Cross and I-beam are pushed here. The change swaps the I-beam for size-all, the count
        // stays 2, and the next pop uncovers the cross.
        stack.change_cursor(Qt::SizeAllCursor);
        EXPECT_EQ(stack.inq_count(), 2);
        EXPECT_EQ(top_cursor(), Qt::SizeAllCursor);
        stack.pop_cursor();
        EXPECT_EQ(top_cursor(), Qt::CrossCursor);

        // A new base replaces the old one under everything.
        stack.set_original_cursor(Qt::PointingHandCursor);
        // The cross was still pushed when the base changed; it is dropped, and the old arrow does
        // not remain below the new base.
        EXPECT_EQ(stack.inq_count(), 0);
        EXPECT_EQ(top_cursor(), Qt::PointingHandCursor);
        EXPECT_EQ(stack_depth(), depth + 1);

        // A long random sequence never loses the base.
        std::mt19937 rng(5);
        // The fixed seed repeats the same sequence on every run, so a failing step number can be
        // reproduced.
        const Qt::CursorShape shapes[] = {Qt::WaitCursor, Qt::OpenHandCursor, Qt::CrossCursor};
        for (int i = 0; i < 200; ++i) {
            const Qt::CursorShape shape = shapes[rng() % 3];
            switch (rng() % 4) {
            case 0: stack.push_cursor(shape); break;
            case 1: stack.pop_cursor(); break;
            case 2: stack.change_cursor(shape); break;
            default:
                // A restore comes up in about one step of sixteen, which lets pushes pile up
                // between restores.
                if (rng() % 4 == 0)
                    stack.restore_original_cursor();
            }
            // The invariant: Qt's stack holds the starting cursors, one base, and the pushes that
            // inq_count reports, which leave out the base.
            ASSERT_EQ(stack_depth(), depth + 1 + stack.inq_count()) << i;
        }
        stack.restore_original_cursor();
        EXPECT_EQ(top_cursor(), Qt::PointingHandCursor);
    }
    // Gone with what it pushed.
    EXPECT_EQ(stack_depth(), depth);
}

TEST(VWaitCursor, PushesOnceAndPopsOnlyWhatItPushed)
{
    const int depth = stack_depth();
    {
        VWaitCursor off(false);
        EXPECT_FALSE(off.inq_on());
        EXPECT_EQ(stack_depth(), depth);
    }
    // Destroying an object that was never on must not pop a cursor belonging to someone else.
    EXPECT_EQ(stack_depth(), depth);
    {
        VWaitCursor wait;
        EXPECT_EQ(top_cursor(), Qt::WaitCursor);
        // The constructor has already pushed, so a second turn_on adds nothing and one turn_off is
        // enough to undo both.
        wait.turn_on();
        EXPECT_EQ(stack_depth(), depth + 1);
        wait.turn_off();
        wait.turn_off();
        EXPECT_EQ(stack_depth(), depth);
        // Left on deliberately, so that the destructor has a cursor to pop at the end of the
        // scope.
        wait.turn_on();
    }
    EXPECT_EQ(stack_depth(), depth);
}
