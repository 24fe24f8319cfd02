// The markup progress flags: each setter reaches its own flag only, the
// grouped resets, the processing signal, and what QML sees of them.
#include "Source/Modes/KYBodyModeProgress.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using P = KYBodyModeProgress;

// One row of the table the tests loop over, pairing a setter with the getter that must answer for
// it.
struct Flag
{
    std::string name;
    // Built from member function pointers, so the object is passed as the first argument:
    // `f.set(p, true)` calls the setter on `p`.
    std::function<void(P&, bool)> set;
    std::function<bool(const P&)> get;
    // The expectations branch on this: changed flags feed `inq_markup_changed()` and fall to
    // `reset_changed_flags()`, visited ones do neither.
    bool visited;  // a visited-stage flag (else a changed flag)
};

// Returns a reference to one static table, because rows are told apart by address (`&f ==
// &target`). A copy for each call would make that comparison fail for the target row itself.
const std::vector<Flag>& flags()
{
    // The name "editing" is also compared as text in the grouped tests, so renaming that row
    // changes what they expect.
    static const std::vector<Flag> table = {
        {"editing", &P::set_been_in_editing_mode, &P::inq_been_in_editing_mode, true},
        {"gender", &P::set_been_in_gender_mode, &P::inq_been_in_gender_mode, true},
        {"skeleton", &P::set_been_in_skeleton_mode, &P::inq_been_in_skeleton_mode, true},
        {"curve", &P::set_been_in_curve_mode, &P::inq_been_in_curve_mode, true},
        {"occlusion", &P::set_been_in_occlusion_mode, &P::inq_been_in_occlusion_mode, true},
        {"face_changed", &P::set_face_changed, &P::inq_face_changed, false},
        {"gender_changed", &P::set_gender_changed, &P::inq_gender_changed, false},
        {"curves_changed", &P::set_curves_changed_flag, &P::inq_curves_changed, false},
        {"skeleton_changed", &P::set_skeleton_changed_flag, &P::inq_skeleton_changed, false},
        {"occlusions_changed", &P::set_occlusions_changed_flag, &P::inq_occlusions_changed, false},
    };
    return table;
}

// Processing has no row in the table and is raised separately, which lets the reset tests show
// that it survives.
void set_everything(P& p)
{
    for (const Flag& f : flags())
        f.set(p, true);
    p.set_processing(true);
}

}  // namespace

TEST(KYBodyModeProgress, EachSetterReachesItsOwnFlagOnly)
{
    for (const Flag& target : flags())
    {
        SCOPED_TRACE(target.name);
        // A fresh object for each row, so a flag left by an earlier row cannot hide a setter that
        // reaches the wrong one.
        P p;
        for (const Flag& f : flags())
            EXPECT_FALSE(f.get(p)) << f.name;
        EXPECT_FALSE(p.inq_processing());
        EXPECT_FALSE(p.inq_markup_changed());

        target.set(p, true);
        for (const Flag& f : flags())
            EXPECT_EQ(f.get(p), &f == &target) << f.name;
        // Only the changed flags count as a markup change.
        EXPECT_EQ(p.inq_markup_changed(), !target.visited);
        EXPECT_FALSE(p.inq_processing());

        // Clearing is checked too, since a setter that ignored its argument and stored true would
        // pass everything above.
        target.set(p, false);
        EXPECT_FALSE(target.get(p));
        EXPECT_FALSE(p.inq_markup_changed());
    }
}

TEST(KYBodyModeProgress, GroupedSettersAndResets)
{
    {
        P p;
        p.set_been_in_markup_modes(true);
        // The grouped setter covers the visited stages except editing: "gender" gives true,
        // "editing" false by its name, "face_changed" false because it is not a visited flag.
        for (const Flag& f : flags())
            EXPECT_EQ(f.get(p), f.visited && f.name != "editing") << f.name;
        // Raised by its own setter, so that the grouped clear has something it must leave
        // standing.
        p.set_been_in_editing_mode(true);
        p.set_been_in_markup_modes(false);
        for (const Flag& f : flags())
            EXPECT_EQ(f.get(p), f.name == "editing") << f.name;
    }
    {
        P p;
        set_everything(p);
        p.reset_changed_flags();
        for (const Flag& f : flags())
            EXPECT_EQ(f.get(p), f.visited) << f.name;
        EXPECT_FALSE(p.inq_markup_changed());
        EXPECT_TRUE(p.inq_processing());
    }
    {
        P p;
        set_everything(p);
        int emitted = 0;
        // Connected after `set_everything`, whose own `set_processing(true)` would otherwise be
        // counted.
        QObject::connect(&p, &P::processing_changed, [&emitted]() { ++emitted; });
        p.reset_all();
        for (const Flag& f : flags())
            EXPECT_FALSE(f.get(p)) << f.name;
        EXPECT_FALSE(p.inq_markup_changed());
        // Even the full reset leaves processing on, which is why no signal is expected.
        EXPECT_TRUE(p.inq_processing());
        EXPECT_EQ(emitted, 0);
    }
}

TEST(KYBodyModeProgress, ProcessingChangedOncePerChange)
{
    P p;
    std::vector<bool> seen;
    // Records the getter's value from inside the signal, so the new value must be stored before
    // the signal is emitted; emitting first would record false for the first change.
    QObject::connect(&p, &P::processing_changed, [&]() { seen.push_back(p.inq_processing()); });
    // Processing starts out false, so this is no change and must stay silent.
    p.set_processing(false);
    EXPECT_TRUE(seen.empty());
    p.set_processing(true);
    p.set_processing(true);
    EXPECT_EQ(seen, (std::vector<bool>{true}));
    p.set_processing(false);
    p.set_processing(false);
    p.set_processing(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST(KYBodyModeProgress, MetaObjectOffersTheQmlMethodsInOrder)
{
    const QMetaObject& meta = P::staticMetaObject;
    std::vector<std::pair<QMetaMethod::MethodType, QByteArray>> methods;
    // Starting at `methodOffset()` leaves out what is inherited from QObject.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods.emplace_back(meta.method(i).methodType(), meta.method(i).methodSignature());
    // The comparison is exact, order included, so adding, removing or reordering a signal, slot or
    // invokable method fails here. The setters and `reset_all` are absent, so QML cannot call
    // them.
    const std::vector<std::pair<QMetaMethod::MethodType, QByteArray>> expected = {
        {QMetaMethod::Signal, "processing_changed()"},
        {QMetaMethod::Method, "inq_been_in_editing_mode()"},
        {QMetaMethod::Method, "inq_been_in_gender_mode()"},
        {QMetaMethod::Method, "inq_been_in_curve_mode()"},
        {QMetaMethod::Method, "inq_been_in_skeleton_mode()"},
        {QMetaMethod::Method, "inq_been_in_occlusion_mode()"},
        {QMetaMethod::Method, "inq_processing()"},
        {QMetaMethod::Method, "reset_changed_flags()"},
    };
    EXPECT_EQ(methods, expected);
}

TEST(KYBodyModeProgress, QmlReadsTheFlagsAndFollowsProcessing)
{
    P p;
    // Set before the item is created: its bindings call plain methods, which give QML no change
    // signal to evaluate them again.
    p.set_been_in_curve_mode(true);
    p.set_curves_changed_flag(true);
    QQmlEngine engine;
    // The context does not own `p`, which is declared before the engine and so outlives it.
    engine.rootContext()->setContextProperty("progress", &p);
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.0\n"
                      "Item {\n"
                      "  property bool curve: progress.inq_been_in_curve_mode()\n"
                      "  property bool skeleton: progress.inq_been_in_skeleton_mode()\n"
                      "  property var processingSeen: []\n"
                      "  function clearChanges() { progress.reset_changed_flags() }\n"
                      "  Connections {\n"
                      "    target: progress\n"
                      "    function onProcessing_changed() {\n"
                      "      processingSeen = processingSeen.concat([progress.inq_processing()]) }\n"
                      "  }\n"
                      "}\n",
                      QUrl("qrc:/progress_test.qml"));
    // `create()` returns null when the QML fails to compile, hence the error text in the
    // assertion. Declared after the engine, the item is destroyed before it.
    std::unique_ptr<QObject> item(component.create());
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();
    EXPECT_TRUE(item->property("curve").toBool());
    EXPECT_FALSE(item->property("skeleton").toBool());

    p.set_processing(true);
    p.set_processing(true);
    p.set_processing(false);
    // Three calls but two entries, as the repeated true emits nothing.
    EXPECT_EQ(item->property("processingSeen").toList(), (QVariantList{true, false}));

    // Goes through the QML function, proving that the reset can be called from there and leaves
    // the visited flag alone.
    ASSERT_TRUE(QMetaObject::invokeMethod(item.get(), "clearChanges"));
    EXPECT_FALSE(p.inq_curves_changed());
    EXPECT_TRUE(p.inq_been_in_curve_mode());
}
