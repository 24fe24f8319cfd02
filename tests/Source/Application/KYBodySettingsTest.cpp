// The settings front: defaults of a fresh store, the rendering-method
// filter and its signal, the mode-time key, and the mode-time operations
// used from two threads at once.
#include "Source/Application/KYBodySettings.h"

#include "Source/Application/KYBodyInit.h"
#include "tests/Source/Application/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSettings>

#include <thread>
#include <vector>

namespace {

// Something with a handle, as the interaction modes have.
struct HandleOnly
{
    QString handle;
    QString inq_handle() const { return handle; }
};

// GoogleTest builds a new fixture object for each test, so every test body starts with its own
// scratch member and no value stored by one test is meant to reach the next.
class KYBodySettingsTest : public ::testing::Test
{
protected:
    kytest::ScratchSettings scratch;
};

TEST_F(KYBodySettingsTest, FreshStoreGivesTheDefaults)
{
    KYBodySettings settings;
    EXPECT_FALSE(settings.inq_developer_mode());
    EXPECT_EQ(settings.inq_autosave_threshold(), 300);
    EXPECT_EQ(settings.inq_rendering_method(), "default");
    EXPECT_EQ(settings.inq_mode_initialisation_time("EDIT_SHAPE", 6000), 6000);
    // The same key is read with two different fallbacks. Had the first read stored its 6000, this
    // one would return 6000 instead of 17, so reading a missing time must leave the store as it
    // was.
    EXPECT_EQ(settings.inq_mode_initialisation_time("EDIT_SHAPE", 17), 17);
}

TEST_F(KYBodySettingsTest, StoredValuesAreReadAsQtConvertsThem)
{
    {
        // Writing through a plain QSettings ties the test to the key names themselves, not only to
        // what the getters return.
        QSettings store;
        store.setValue("DeveloperMode", true);
        store.setValue("AutosaveThreshold", "abc");
    }
    KYBodySettings settings;
    EXPECT_TRUE(settings.inq_developer_mode());
    // The default of 300 stands in for a missing key only. Here the key exists, and Qt converts
    // the text "abc" to the integer 0.
    EXPECT_EQ(settings.inq_autosave_threshold(), 0);
    // The settings object already exists at this point, so the 45 is seen only if the getter goes
    // to the store on each call instead of keeping a value from construction.
    QSettings().setValue("AutosaveThreshold", 45);
    EXPECT_EQ(settings.inq_autosave_threshold(), 45);
}

TEST_F(KYBodySettingsTest, RenderingMethodKeepsOnlyTheThreeExactValues)
{
    struct Row
    {
        const char* given;
        const char* stored;
    };
    // The match is exact: "GPU" and "Cpu" differ in case and " gpu" has a leading space, so all
    // three end up as "default", as do the empty text and "opengl".
    const Row rows[] = {{"gpu", "gpu"},         {"cpu", "cpu"}, {"default", "default"}, {"GPU", "default"},
                        {"Cpu", "default"},     {"", "default"}, {" gpu", "default"},   {"opengl", "default"}};
    KYBodySettings settings;
    int signals_seen = 0;
    QObject::connect(&settings, &KYBodySettings::rendering_method_changed, [&signals_seen] { ++signals_seen; });
    int expected_signals = 0;
    for (const Row& row : rows) {
        // Starting each row from "cpu" makes a fallback visible: for "GPU" the store has to go
        // from "cpu" to "default", so a setter that merely ignored unknown values would leave
        // "cpu" and fail.
        settings.set_rendering_method("cpu");
        settings.set_rendering_method(row.given);
        expected_signals += 2;
        EXPECT_EQ(QSettings().value("RenderingMethod").toString(), row.stored) << row.given;
        EXPECT_EQ(settings.inq_rendering_method(), row.stored) << row.given;
    }
    // The same value again still signals.
    settings.set_rendering_method("cpu");
    settings.set_rendering_method("cpu");
    EXPECT_EQ(signals_seen, expected_signals + 2);

    // A stored unknown value reads as "default".
    QSettings().setValue("RenderingMethod", "metal");
    // The value was put in the store without the setter, so the getter has to apply the filter
    // too.
    EXPECT_EQ(settings.inq_rendering_method(), "default");
}

TEST_F(KYBodySettingsTest, PropertyAndInvokablesAsQmlSeesThem)
{
    KYBodySettings settings;
    const QMetaObject* meta = settings.metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty("renderingMethod"));
    // A misspelt or removed property gives index -1 and an invalid QMetaProperty, which stops the
    // test here before the later calls use it.
    ASSERT_TRUE(property.isValid());
    EXPECT_TRUE(property.hasNotifySignal());
    EXPECT_EQ(QByteArray(property.notifySignal().name()), "rendering_method_changed");
    ASSERT_TRUE(property.write(&settings, QString("gpu")));
    EXPECT_EQ(property.read(&settings).toString(), "gpu");
    // The signatures must be in Qt's normalized form, without spaces and with a const reference
    // written as the plain type. Otherwise indexOfMethod returns -1 even for a method that exists.
    for (const char* name : {"inq_developer_mode()", "inq_autosave_threshold()", "inq_rendering_method()",
                             "set_rendering_method(QString)", "inq_mode_initialisation_time(QString,int)",
                             "set_mode_initialisation_time(QString,int)"})
        EXPECT_GE(meta->indexOfMethod(name), 0) << name;
}

TEST_F(KYBodySettingsTest, QmlReadsAndWritesThroughTheContextProperty)
{
    KYBodySettings settings;
    int signals_seen = 0;
    QObject::connect(&settings, &KYBodySettings::rendering_method_changed, [&signals_seen] { ++signals_seen; });
    QQmlEngine engine;
    // The engine does not take ownership of a context property. The settings are declared before
    // the engine and therefore outlive it.
    engine.rootContext()->setContextProperty("ky_settings", &settings);
    QQmlExpression expression(engine.rootContext(), nullptr,
                              "ky_settings.renderingMethod = 'GPU'; var a = ky_settings.renderingMethod; "
                              "ky_settings.set_rendering_method('cpu'); "
                              "ky_settings.set_mode_initialisation_time('EDIT_FACE', 700); "
                              "[a, ky_settings.inq_rendering_method(), ky_settings.inq_developer_mode(), "
                              " ky_settings.inq_autosave_threshold(), "
                              " ky_settings.inq_mode_initialisation_time('EDIT_FACE', 6000), "
                              " ky_settings.inq_mode_initialisation_time('EDIT_SHAPE', 6000)].join('|')");
    // The assignment of 'GPU' is filtered, so a holds "default" before the invokable sets "cpu".
    // False and 300 are the defaults, 700 is the time just stored for EDIT_FACE, and 6000 is the
    // fallback for EDIT_SHAPE, which has none.
    EXPECT_EQ(expression.evaluate().toString(), "default|cpu|false|300|700|6000");
    EXPECT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
    EXPECT_EQ(signals_seen, 2);
}

TEST_F(KYBodySettingsTest, ModeTimeKeyIsThePrefixDirectlyFollowedByTheHandle)
{
    EXPECT_EQ(KYBodySettings::mode_time_key("EDIT_SHAPE"), "ModeInitialisationTimeEDIT_SHAPE");
    EXPECT_EQ(KYBodySettings::mode_time_key("MARKUP_VIEW_MAYBE_ADJUST"),
              "ModeInitialisationTimeMARKUP_VIEW_MAYBE_ADJUST");
    // A handle holding a placeholder is taken as it is.
    EXPECT_EQ(KYBodySettings::mode_time_key("A%1B"), "ModeInitialisationTimeA%1B");

    KYBodySettings settings;
    const HandleOnly mode{"EDIT_SHAPE"};
    // The mode is passed by pointer, and its type has no base class and nothing but inq_handle()
    // to offer, so these overloads may rely on no other member of a mode.
    settings.set_mode_initialisation_time(&mode, 4321);
    EXPECT_EQ(QSettings().value("ModeInitialisationTimeEDIT_SHAPE").toInt(), 4321);
    EXPECT_EQ(settings.inq_mode_initialisation_time(&mode, 6000), 4321);
    const HandleOnly other{"EDIT_FACE"};
    EXPECT_EQ(settings.inq_mode_initialisation_time(&other, 6000), 6000);
}

TEST_F(KYBodySettingsTest, ValuesReachTheStoreFile)
{
    {
        KYBodySettings settings;
        settings.set_rendering_method("cpu");
        settings.set_mode_initialisation_time("MARKUP_FACE", 812);
    }
    QSettings store;
    store.sync();
    EXPECT_TRUE(QFile::exists(store.fileName())) << store.fileName().toStdString();
    // Guards against the test writing to a settings file outside the scratch folder.
    EXPECT_TRUE(store.fileName().startsWith(QString::fromStdString(scratch.folder())));
    // Opening the file by its path as INI shows that both keys lie in this very file, at the top
    // level and outside any group.
    QSettings reread(store.fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.value("RenderingMethod").toString(), "cpu");
    EXPECT_EQ(reread.value("ModeInitialisationTimeMARKUP_FACE").toInt(), 812);
}

TEST_F(KYBodySettingsTest, TwoThreadsWriteModeTimesWhileTheGuiThreadUsesTheStore)
{
    KYBodySettings settings;
    constexpr int k_rounds = 300;
    // The lambda holds the settings by reference, so both threads have to be joined before the
    // settings go out of scope. The constant k_rounds needs no capture.
    auto worker = [&settings](const QString& handle, int base) {
        for (int i = 0; i < k_rounds; ++i) {
            settings.set_mode_initialisation_time(handle, base + i);
            // The fallback of -1 lies outside both written ranges, 1000 to 1299 and 5000 to 5299,
            // so a lost key cannot pass for a stored time.
            const int read = settings.inq_mode_initialisation_time(handle, -1);
            // Only this thread writes this key: it reads back what it wrote.
            if (read != base + i)
                ADD_FAILURE() << handle.toStdString() << " read " << read << " after " << base + i;
        }
    };
    std::thread a(worker, QString("EDIT_SHAPE"), 1000);
    std::thread b(worker, QString("EDIT_FACE"), 5000);
    for (int i = 0; i < k_rounds; ++i) {
        // The last round has i = 299, which is odd, so "gpu" is the value expected at the end.
        settings.set_rendering_method(i % 2 ? "gpu" : "cpu");
        (void)settings.inq_autosave_threshold();
    }
    a.join();
    b.join();
    // Each worker's last write is its base plus 299, giving 1299 and 5299. A smaller number or -1
    // would mean that a write from one thread had undone a write from another.
    EXPECT_EQ(settings.inq_mode_initialisation_time("EDIT_SHAPE", -1), 1000 + k_rounds - 1);
    EXPECT_EQ(settings.inq_mode_initialisation_time("EDIT_FACE", -1), 5000 + k_rounds - 1);
    EXPECT_EQ(settings.inq_rendering_method(), "gpu");
}

TEST_F(KYBodySettingsTest, RenderMethodLabelIsTheLinuxOne)
{
    KYBodySettings settings;
    for (const char* method : {"gpu", "cpu", "default"}) {
        settings.set_rendering_method(method);
        EXPECT_EQ(KYBodyInit::select_render_method(&settings), "linux") << method;
    }
    // A null settings pointer is accepted and gives the same label.
    EXPECT_EQ(KYBodyInit::select_render_method(nullptr), "linux");
}

}  // namespace
