// The signal hub as the QML sees it: its signals, their order and the
// parameter names the handlers read, delivery into QML, and the three
// signals the body fit emits from a worker thread.
#include "Source/Application/KYBodySignals.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Session/KYBodySession.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QThread>

#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// One expected signal. The entries of types and params belong together by index, so both lists
// must have the same length; the test takes the parameter count from params and uses it to index
// types as well.
struct SignalRow
{
    const char* name;
    const char* return_type;
    // Types are spelt as Qt's meta-object system normalizes them, so a parameter declared as a
    // const QString reference would also be listed as "QString".
    std::vector<const char*> types;
    std::vector<const char*> params;
};

// The interface's table, in declaration order.
const std::vector<SignalRow>& signal_table()
{
    // The row order matters, because the test compares row i with the i-th signal of the class. A
    // signal added, moved or removed in the hub needs the same change at the same place here.
    static const std::vector<SignalRow> rows = {
        {"setShapeModeGender", "void", {"bool"}, {"genderFemale"}},
        {"showMessageDialog", "void", {"QString", "QString"}, {"message_title", "message_text"}},
        {"showMessageAfterFirstMarkup", "void", {}, {}},
        {"hideHelpPanel", "void", {}, {}},
        {"setHelpPanel", "void", {"QString", "bool", "bool"}, {"help_panel_name", "isFemale", "reset_panel_index"}},
        {"updateUndoRedo", "void", {"bool", "bool"}, {"can_undo", "can_redo"}},
        {"showMaleFemaleDialog", "void", {"bool"}, {"male_female_visible"}},
        {"gotoQMLMarkupStage", "void", {"int"}, {"new_markup_stage"}},
        {"setStage2ControlsBeenOn", "void", {}, {}},
        {"allowQMLMarkupStage", "void", {"int"}, {"new_markup_stage"}},
        {"resetQMLCumulativeMarkupStage", "void", {"int"}, {"new_cumulative_markup_stage"}},
        {"gotoQMLEditMode", "void", {"QString"}, {"section_name_from_core"}},
        {"setSectionOn", "void", {"QString", "bool"}, {"section_name_from_core", "section_on_from_core"}},
        {"setSectionEnabled", "void", {"QString", "bool"}, {"section_name_from_core", "section_enabled_from_core"}},
        {"closeAllEditSections", "void", {}, {}},
        {"initialisationCompleted", "void", {}, {}},
        {"projectOpenedOrClosed", "void", {}, {}},
        {"configureInterface", "void", {"bool"}, {"lite_mode"}},
        {"windowModified", "bool", {}, {}},
        {"updateTitleBarFilename", "void", {"QString"}, {"filenameString"}},
        {"updateTitleBarModified", "void", {"bool"}, {"modified"}},
        {"setAlreadyEditedFlag", "void", {"bool"}, {"already_edited_flag"}},
        {"enableZoomToFace", "void", {"bool"}, {"zoom_to_face_enabled"}},
        {"setFilePath", "void", {"QString"}, {"file_path_from_core"}},
        {"setCurveWidgetFemale", "void", {"bool"}, {"female"}},
        {"setCurveWidgetSet", "void", {"int"}, {"curve_set"}},
        {"setLeftRightCanvasTitleText", "void", {"QString", "QString"}, {"new_left_text", "new_right_text"}},
        {"setLeftRightCanvasTitleBackgroundColor", "void", {"QString"}, {"new_color"}},
        {"setSlider",
         "void",
         {"QString", "double", "bool"},
         {"slider_name_from_core", "slider_value_from_core", "slider_disabled_from_core"}},
        {"setSliderEnabled", "void", {"QString", "bool"}, {"slider_name_from_core", "slider_enabled_from_core"}},
        {"closeSliderHierarchy", "void", {}, {}},
        {"showFinishMarkupDialog", "void", {"bool"}, {"show_dialog_from_core"}},
        {"setToolsModeTool", "void", {"QString"}, {"tool_name_from_core"}},
        {"showFaceNotFrontalCheckbox", "void", {"bool"}, {"show_dialog_from_core"}},
        {"returnKeyboardFocusToQML", "void", {}, {}},
        {"setShowEnhanced", "void", {"bool"}, {"showing_enhanced_from_core"}},
        {"setAnimating", "void", {"bool"}, {"selected_from_core"}},
        {"resetQMLAfterProjectClose", "void", {}, {}},
        {"showHomePage", "void", {}, {}},
        {"showFaceMessageDialog", "void", {"QString", "bool"}, {"text_from_core", "visibility_from_core"}},
        {"showMissedFaceBox", "void", {}, {}},
        {"sessionStarted", "void", {}, {}},
        {"addRecentFile", "void", {"QString"}, {"file_url"}},
        {"showWarpFixerRightCanvasDialog", "void", {}, {}},
        {"setTutorial", "void", {"QString"}, {"tutorial_id"}},
        {"setNextPrevArrowsVisible",
         "void",
         {"bool", "bool"},
         {"next_visible_from_core", "prev_visible_from_core"}},
    };
    return rows;
}

}  // namespace

TEST(KYBodySignals, SignalsMatchTheInterfaceTableInOrderTypesAndParameterNames)
{
    // The static meta-object is enough for this check, so no hub is created.
    const QMetaObject& meta = KYBodySignals::staticMetaObject;
    std::vector<QMetaMethod> own_signals;
    // Starting at methodOffset() leaves out what is inherited from QObject, such as destroyed and
    // deleteLater, so only the hub's own methods are compared.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
    {
        const QMetaMethod m = meta.method(i);
        // QML reads nothing else of the hub: no slots, invokables or properties.
        EXPECT_EQ(m.methodType(), QMetaMethod::Signal) << m.methodSignature().constData();
        if (m.methodType() == QMetaMethod::Signal)
            own_signals.push_back(m);
    }
    // The property count includes inherited ones, such as objectName. Being equal to the offset
    // means that the hub declares none itself.
    EXPECT_EQ(meta.propertyCount(), meta.propertyOffset());

    const std::vector<SignalRow>& rows = signal_table();
    // The loop indexes both lists with the same i, so a difference in length has to stop the test.
    // A default argument on a signal would also show up here, because moc lists the shortened form
    // as a further method.
    ASSERT_EQ(own_signals.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const QMetaMethod& m = own_signals[i];
        const SignalRow& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m.name(), QByteArray(row.name));
        EXPECT_STREQ(m.typeName(), row.return_type);
        // This has to be an assertion that stops the test, since the loop below reads names and
        // types up to the size of params.
        ASSERT_EQ(m.parameterCount(), static_cast<int>(row.params.size()));
        const QList<QByteArray> names = m.parameterNames();
        const QList<QByteArray> types = m.parameterTypes();
        for (size_t k = 0; k < row.params.size(); ++k)
        {
            EXPECT_EQ(names[static_cast<int>(k)], QByteArray(row.params[k])) << "parameter " << k;
            EXPECT_EQ(types[static_cast<int>(k)], QByteArray(row.types[k])) << "parameter " << k;
        }
    }
}

TEST(KYBodySignals, HandlersInQmlReadTheArgumentsByName)
{
    KYBodySignals hub(nullptr);
    QQmlEngine engine;
    // The name must be set before the component is created, because the target of the Connections
    // element is looked up in this root context.
    engine.rootContext()->setContextProperty("ky_signals", &hub);
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.0\n"
                      "Item {\n"
                      "  property string slider: ''\n"
                      "  property real value: 0\n"
                      "  property bool disabled: false\n"
                      "  property string panel: ''\n"
                      "  property bool female: false\n"
                      "  property bool reset: false\n"
                      "  property int stage: -1\n"
                      "  Connections {\n"
                      "    target: ky_signals\n"
                      // The handler form that binds the arguments by their
                      // declared names alone (the function form binds them by
                      // position), so a renamed parameter fails here.
                      "    onSetSlider: { slider = slider_name_from_core; value = slider_value_from_core;"
                      " disabled = slider_disabled_from_core }\n"
                      "    onSetHelpPanel: { panel = help_panel_name; female = isFemale;"
                      " reset = reset_panel_index }\n"
                      "    onGotoQMLMarkupStage: stage = new_markup_stage\n"
                      "  }\n"
                      "}\n",
                      QUrl("qrc:/hub_test.qml"));
    // The caller owns the created object. Declared last, it is destroyed before the component, the
    // engine and the hub that it refers to.
    std::unique_ptr<QObject> item(component.create());
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();

    // Emitter and handlers live on the same thread, so the handlers have run by the time the
    // emission returns and no event loop is needed. The value 0.375 is 3/8, which a double holds
    // exactly.
    emit hub.setSlider("BodyShape.Waist", 0.375, true);
    EXPECT_EQ(item->property("slider").toString(), "BodyShape.Waist");
    EXPECT_DOUBLE_EQ(item->property("value").toDouble(), 0.375);
    EXPECT_TRUE(item->property("disabled").toBool());

    emit hub.setHelpPanel("MARKUP_SKELETON", true, false);
    EXPECT_EQ(item->property("panel").toString(), "MARKUP_SKELETON");
    EXPECT_TRUE(item->property("female").toBool());
    EXPECT_FALSE(item->property("reset").toBool());

    emit hub.gotoQMLMarkupStage(3);
    // The property starts at -1, so a 3 can only have come from the handler.
    EXPECT_EQ(item->property("stage").toInt(), 3);
}

// An emission is an ordinary function call that can return a value. With no listener to supply
// one, the signal returns a default-constructed bool, which is false.
TEST(KYBodySignals, WindowModifiedReturnsFalse)
{
    KYBodySignals hub(nullptr);
    EXPECT_FALSE(hub.windowModified());
    // A listener that returns nothing leaves the result false as well.
    int calls = 0;
    QObject::connect(&hub, &KYBodySignals::windowModified, [&calls]() { ++calls; });
    EXPECT_FALSE(hub.windowModified());
    // The count is 1 and not 2 because the first emission took place before the listener was
    // connected.
    EXPECT_EQ(calls, 1);
}

namespace {

// Records on which thread each of the fit's three signals arrived.
class FitListener : public QObject
{
public:
    // Entries are kept in order of arrival, so the list shows the sequence of the signals as well
    // as the thread on which each handler ran.
    std::vector<std::pair<std::string, QThread*>> arrivals;
    bool dialog_visible = false;
    bool finish_shown = false;

    // Passing this as the context object is what makes delivery depend on the listener's thread:
    // an emission from another thread is queued for the thread the listener lives in. Without it
    // the lambdas would run directly on the emitting thread and fill the list from there. The
    // context also ends the connections when the listener is destroyed.
    void attach(KYBodySignals* hub)
    {
        connect(hub, &KYBodySignals::showMaleFemaleDialog, this, [this](bool visible) {
            dialog_visible = visible;
            arrivals.emplace_back("showMaleFemaleDialog", QThread::currentThread());
        });
        connect(hub, &KYBodySignals::setStage2ControlsBeenOn, this,
                [this]() { arrivals.emplace_back("setStage2ControlsBeenOn", QThread::currentThread()); });
        connect(hub, &KYBodySignals::showFinishMarkupDialog, this, [this](bool show) {
            finish_shown = show;
            arrivals.emplace_back("showFinishMarkupDialog", QThread::currentThread());
        });
    }
};

// A free function, so that the same three emissions can be run by a std::thread and by a QThread.
// The order here is the order expect_queued_on_gui_thread checks.
void emit_fit_signals(KYBodySignals* hub)
{
    emit hub->showMaleFemaleDialog(true);
    emit hub->setStage2ControlsBeenOn();
    emit hub->showFinishMarkupDialog(true);
}

// Must be called after the events have been processed, and for a listener that has seen exactly
// one run of emit_fit_signals. The thread of the application object is the reference, so that
// object has to exist.
void expect_queued_on_gui_thread(const FitListener& listener)
{
    // This assertion protects the indexing below. In a helper function it leaves only the helper,
    // not the test that called it.
    ASSERT_EQ(listener.arrivals.size(), 3u);
    EXPECT_EQ(listener.arrivals[0].first, "showMaleFemaleDialog");
    EXPECT_EQ(listener.arrivals[1].first, "setStage2ControlsBeenOn");
    EXPECT_EQ(listener.arrivals[2].first, "showFinishMarkupDialog");
    for (const auto& arrival : listener.arrivals)
        EXPECT_EQ(arrival.second, QCoreApplication::instance()->thread()) << arrival.first;
    EXPECT_TRUE(listener.dialog_visible);
    EXPECT_TRUE(listener.finish_shown);
}

}  // namespace

// The check is done twice, because a std::thread is unknown to Qt until it uses Qt, whereas a
// QThread is created by Qt itself. Both have to lead to queued delivery.
TEST(KYBodySignals, FitSignalsFromAWorkerThreadArriveQueuedOnTheGuiThread)
{
    KYBodySignals hub(nullptr);
    FitListener listener;
    listener.attach(&hub);

    std::thread worker(emit_fit_signals, &hub);
    // After the join all three calls have been posted. The join cannot block on the main thread's
    // event loop, because a queued emission returns without waiting for its handler.
    worker.join();
    // Nothing runs on the worker: the calls wait for the GUI loop.
    EXPECT_TRUE(listener.arrivals.empty());
    // Runs the waiting calls on this thread, in the order in which they were posted.
    QCoreApplication::processEvents();
    expect_queued_on_gui_thread(listener);

    // A new listener starts with an empty list and false flags. The first one stays connected and
    // receives the second run too, but it has already been checked.
    FitListener second;
    second.attach(&hub);
    std::unique_ptr<QThread> qthread(QThread::create(emit_fit_signals, &hub));
    qthread->start();
    // Waiting for the thread does not process this thread's events, so the list must still be
    // empty afterwards. The limit of ten seconds keeps a hanging thread from blocking the test run
    // forever.
    ASSERT_TRUE(qthread->wait(10000));
    EXPECT_TRUE(second.arrivals.empty());
    QCoreApplication::processEvents();
    expect_queued_on_gui_thread(second);
}

TEST(KYBodySignals, HelpPanelAndShapeGenderWithoutABodyModel)
{
    // Recorded emissions of the two signals the operations send.
    struct Seen
    {
        std::vector<std::tuple<QString, bool, bool>> panels;
        std::vector<bool> genders;
        // The lambdas capture this and the connections have no context object, so a Seen must stay
        // alive and at the same address for as long as its hub may emit these two signals.
        void attach(KYBodySignals* hub)
        {
            QObject::connect(hub, &KYBodySignals::setHelpPanel, [this](QString name, bool female, bool reset) {
                panels.emplace_back(name, female, reset);
            });
            QObject::connect(hub, &KYBodySignals::setShapeModeGender, [this](bool female) { genders.push_back(female); });
        }
    };

    // No controller at all, then a controller whose session has no project.
    KYBodySignals alone(nullptr);
    KYBodyMain main(nullptr, nullptr, "", false);
    ASSERT_NE(main.inq_signals(), nullptr);
    EXPECT_EQ(main.inq_signals()->inq_main(), &main);
    // Both hubs have to behave alike: the missing controller and the missing project are each
    // treated as having no current face.
    for (KYBodySignals* hub : {&alone, main.inq_signals()})
    {
        Seen seen;
        seen.attach(hub);
        hub->set_help_panel("MARKUP_SKELETON");
        hub->set_help_panel("MARKUP_ADJUST_CURVE");
        ASSERT_EQ(seen.panels.size(), 2u);
        // With no face to ask, the panel is still announced and the gender falls back to female.
        // The last value, the reset flag, is true for every call made here.
        EXPECT_EQ(seen.panels[0], std::make_tuple(QString("MARKUP_SKELETON"), true, true));
        EXPECT_EQ(seen.panels[1], std::make_tuple(QString("MARKUP_ADJUST_CURVE"), true, true));

        // The capture begins after the two panel calls, so the single message expected below
        // belongs to set_shape_mode_gender alone.
        spinetest::QtLogCapture capture;
        hub->set_shape_mode_gender();
        // Unlike the help panel, the shape gender has no fallback: without a model nothing is
        // emitted, and one log message naming the function is left instead.
        EXPECT_TRUE(seen.genders.empty());
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_NE(capture.messages()[0].text.find("KYBodySignals::set_shape_mode_gender"), std::string::npos);
    }
}

TEST(KYBodySignals, HelpPanelAndShapeGenderFollowTheCurrentFace)
{
    KYBodyMain main(nullptr, nullptr, "", false);
    KYBodySignals* hub = main.inq_signals();
    std::vector<std::tuple<QString, bool, bool>> panels;
    std::vector<bool> genders;
    QObject::connect(hub, &KYBodySignals::setHelpPanel,
                     [&panels](QString name, bool female, bool reset) { panels.emplace_back(name, female, reset); });
    QObject::connect(hub, &KYBodySignals::setShapeModeGender, [&genders](bool female) { genders.push_back(female); });

    auto project = std::make_unique<BodySculpting::BodyModelProject>();
    BodySculpting::BodyModel man;
    man.inq_face()->set_female(false);
    ASSERT_TRUE(project->initialize_body_model(&man));
    // The unique pointer is moved into the session on the next line and is empty afterwards, so
    // this plain pointer is kept to reach the project later. It does not own the project.
    BodySculpting::BodyModelProject* open = project.get();
    main.inq_session()->set_project(std::move(project));
    // Makes sure that the session has a current face. Otherwise the calls below would take the
    // fallback path and the test would not be about the face.
    ASSERT_NE(main.inq_session()->inq_current_face(), nullptr);

    hub->set_help_panel("MARKUP_OCCLUSIONS_SINGLE");
    hub->set_shape_mode_gender();
    // The change is made on the model reached through the project, not on the local man, and
    // nothing is told to the hub. The next two calls report female only if the hub looks the face
    // up each time it is called.
    open->inq_body_model(0)->inq_face()->set_female(true);
    hub->set_help_panel("MARKUP_SKELETON");
    hub->set_shape_mode_gender();
    // Past the last person there is no current model again.
    main.inq_session()->set_current_body_index(1);
    // The project was given one person, at index 0, so index 1 has no model. The female value sent
    // here is therefore the fallback and not the face's own.
    hub->set_help_panel("MARKUP_FACE");

    EXPECT_EQ(panels, (std::vector<std::tuple<QString, bool, bool>>{{"MARKUP_OCCLUSIONS_SINGLE", false, true},
                                                                     {"MARKUP_SKELETON", true, true},
                                                                     {"MARKUP_FACE", true, true}}));
    // There are two entries for three panels, because set_shape_mode_gender is not called after
    // the index has moved past the last person.
    EXPECT_EQ(genders, (std::vector<bool>{false, true}));
}
