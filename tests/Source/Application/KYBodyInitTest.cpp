// The QML module and the root context: the four creatable types, the
// uncreatable ones with their reasons, the directory values and the native
// objects; the compiled-in bundle 1 against the tree's folders.
#include "Source/Application/KYBodyInit.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Services/LanguageManager.h"
#include "Source/Session/KYBodySession.h"
#include "tests/Source/Application/SettingsTestSupport.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Creates the QML text; the error texts when it fails.
QString create(QQmlEngine& engine, const QByteArray& text, std::unique_ptr<QObject>* out = nullptr)
{
    QQmlComponent component(&engine);
    // The two imports are put in front of every text, so line numbers in error messages are two
    // higher than in the text passed in. The URL only names the source and serves as the base for
    // relative paths; no such file is needed.
    component.setData("import QtQuick 2.15\nimport com.nimbrel.kybody 1.0\n" + text, QUrl::fromLocalFile("/virtual/test.qml"));
    std::unique_ptr<QObject> object(component.create());
    QString errors;
    for (const QQmlError& e : component.errors())
        errors += e.toString() + "\n";
    // The caller takes ownership here and has to destroy the object before the engine.
    if (out)
        *out = std::move(object);
    // After the move the local pointer is empty, so success is also looked for in the caller's
    // pointer. With neither set, creation failed and the collected errors are returned.
    return object || (out && *out) ? QString() : errors;
}

}  // namespace

TEST(KYBodyInitTest, ModuleGivesFourCreatableTypesAndRefusesTheOthersWithTheirReasons)
{
    // The types have to be registered before any text importing the module is compiled.
    KYBodyInit::register_qml_types();
    QQmlEngine engine;
    // Declared after the engine, so the created items are destroyed first.
    std::unique_ptr<QObject> item;
    EXPECT_EQ(create(engine,
                     "Item { KYBodyCanvas { objectName: \"a\" } KYBodyImageCanvas { objectName: \"b\" }\n"
                     "KYBodyFileDragDrop { objectName: \"c\" }\n"
                     "property var dialog: ZQmlFileDialog { title: \"t\" } }",
                     &item),
              QString());
    ASSERT_TRUE(item);
    auto* root = qobject_cast<QQuickItem*>(item.get());
    ASSERT_NE(root, nullptr);
    int made = 0;
    // Children are matched by name, so other child items would not disturb the count. The dialog
    // is held by a property and is not a visual child, which is why three are expected here and
    // the fourth type is checked separately.
    for (QQuickItem* child : root->childItems())
        made += child->objectName() == "a" || child->objectName() == "b" || child->objectName() == "c";
    EXPECT_EQ(made, 3) << root->childItems().size();
    EXPECT_TRUE(item->property("dialog").value<QObject*>());

    struct Case
    {
        const char* qml;
        const char* reason;
    };
    for (const Case& c : {Case{"LanguageManager {}", "LanguageManager cannot be created"},
                          Case{"LanguageSpec {}", "LanguageSpecs cannot be created"},
                          Case{"KYBodyTutorial {}", "KYBodyTutorial cannot be created"},
                          Case{"KYBodyTutorialStep {}", "KYBodyTutorialStep cannot be created"},
                          Case{"KYBodyTutorialProgress {}", "KYBodyTutorialProgress cannot be created"},
                          Case{"ConstrainedRegionsModel {}", "ConstrainedRegionsModel cannot be created"}}) {
        const QString errors = create(engine, c.qml);
        // The engine puts the URL and position in front of the reason, so the text is searched for
        // and not compared whole.
        EXPECT_TRUE(errors.contains(c.reason)) << c.qml << ": " << errors.toStdString();
    }
}

TEST(KYBodyInitTest, InterfacesAreKnownByTheirPointerAndListNames)
{
    KYBodyInit::register_qml_types();
    for (const char* name : {"KYBodyConstrainedWarpingInterface", "ConstrainedWarpingInterfaceConfig"}) {
        // Looking up a type by name gives UnknownType unless exactly that spelling was registered.
        // The pointer and the list are separate registrations, so each interface needs both.
        EXPECT_NE(QMetaType::type(QByteArray(name) + "*"), int(QMetaType::UnknownType)) << name;
        EXPECT_NE(QMetaType::type("QQmlListProperty<" + QByteArray(name) + ">"), int(QMetaType::UnknownType)) << name;
    }
}

TEST(KYBodyInitTest, FolderValuesAreFileUrlsEndingInOneSlash)
{
    struct Case
    {
        QString folder;
        QString url;
    };
    for (const Case& c : {Case{"/tmp/a", "file:///tmp/a/"}, Case{"/tmp/a/", "file:///tmp/a/"}, Case{"/", "file:///"},
                          Case{"/tmp/with space", "file:///tmp/with space/"}})
        EXPECT_EQ(KYBodyInit::folder_url(c.folder), c.url) << c.folder.toStdString();
}

TEST(KYBodyInitTest, ContextPropertiesNameTheControllersObjects)
{
    kytest::ScratchSettings scratch;
    // The language manager has to exist before the context is filled, as its instance is one of
    // the objects handed over.
    LanguageManager::initialise("kelvarybody");
    QQmlApplicationEngine engine;
    KYBodyMain main(new KYBodySettings, nullptr, HLXVisionLib::VString(""), false);
    const QString app_data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The folder is removed first, so finding it afterwards proves that set_context_properties
    // made it.
    QDir(app_data).removeRecursively();
    KYBodyInit::set_context_properties(&engine, &main);
    QQmlContext* context = engine.rootContext();

    EXPECT_TRUE(QFileInfo(app_data).isDir()) << "the application-data folder is made";
    for (const char* name : {"APPLICATION_DIRECTORY", "WORKING_DIRECTORY", "DOCUMENTS_DIRECTORY"}) {
        const QString value = context->contextProperty(name).toString();
        EXPECT_TRUE(value.startsWith("file:///")) << name << " " << value.toStdString();
        // Exactly one closing slash lets QML append a file name directly.
        EXPECT_TRUE(value.endsWith("/") && !value.endsWith("//")) << name << " " << value.toStdString();
    }
    EXPECT_EQ(QUrl(context->contextProperty("APPLICATION_DIRECTORY").toString()).toLocalFile(),
              QDir(app_data).absolutePath() + "/");
    EXPECT_EQ(context->contextProperty("MOVIE_EXTENSION").toString(), ".mov");
    EXPECT_EQ(context->contextProperty("Z_TARGET_OSX").toString(), "false");

    // An unknown name gives an invalid value and so a null pointer, which makes a missing property
    // fail the comparisons with real objects below.
    auto object = [context](const char* name) { return context->contextProperty(name).value<QObject*>(); };
    EXPECT_EQ(object("ky_main"), &main);
    EXPECT_EQ(object("session"), main.inq_session());
    // The cast compares bare addresses, which matches only as long as the QObject part sits at the
    // start of the object.
    EXPECT_EQ(object("ky_signals"), reinterpret_cast<QObject*>(main.inq_signals()));
    EXPECT_EQ(object("progress"), reinterpret_cast<QObject*>(main.inq_session()->inq_mode_progress()));
    struct Mode
    {
        const char* property;
        const char* mode;
    };
    // Two names, adjust_curve_mode and markup_adjust_curve_mode, lead to the same mode object.
    for (const Mode& m : {Mode{"markup_face_mode", "MARKUP_FACE"}, Mode{"shape_mode", "EDIT_SHAPE"},
                          Mode{"picture_mode", "EDIT_PICTURE"}, Mode{"occlusion_mode", "MARKUP_OCCLUSIONS_SINGLE"},
                          Mode{"adjust_curve_mode", "MARKUP_ADJUST_CURVE"},
                          Mode{"markup_adjust_curve_mode", "MARKUP_ADJUST_CURVE"},
                          Mode{"skeleton_mode", "MARKUP_SKELETON"}, Mode{"constraints_mode", "EDIT_CONSTRAINTS"}}) {
        // Tested on its own because a missing property and an unknown mode could both be null and
        // would then compare equal.
        EXPECT_NE(object(m.property), nullptr) << m.property;
        EXPECT_EQ(object(m.property), main.inq_mode(m.mode)) << m.property;
    }
    EXPECT_NE(object("skin_markup_mode"), nullptr);
    EXPECT_NE(object("tutorial_manager"), nullptr);
    EXPECT_NE(object("video_download_manager"), nullptr);
    QObject* languages = object("language_manager");
    ASSERT_EQ(languages, LanguageManager::instance());
    // The manager is a shared C++ object, so the QML engine's garbage collector must not be
    // allowed to delete it.
    EXPECT_EQ(QQmlEngine::objectOwnership(languages), QQmlEngine::CppOwnership);
}

TEST(KYBodyInitTest, BundleOneHoldsTheTreesInterfaceAndEveryPictureRenders)
{
    // Paths starting with ":/" resolve only once the compiled-in data is registered, so this comes
    // before any lookup.
    KYBodyInit::register_resources();
    const QString tree = QString::fromStdString(kytest::source_dir());
    ASSERT_FALSE(tree.isEmpty());
    int files = 0;
    // The comparison runs from the tree to the bundle: each file found must be compiled in with
    // identical bytes. An additional file in the bundle is not noticed.
    for (const char* folder : {"Qml", "JavaScript", "Resources/Images"}) {
        QDirIterator it(tree + "/" + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(tree).relativeFilePath(it.next());
            // Help images are left out of this comparison, so their absence from bundle 1 is no
            // failure.
            if (relative.startsWith("Resources/Images/HelpImages/"))
                continue;
            ++files;
            QFile compiled(":/" + relative);
            QFile source(tree + "/" + relative);
            ASSERT_TRUE(compiled.open(QIODevice::ReadOnly)) << relative.toStdString() << " is not in bundle 1";
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            EXPECT_EQ(compiled.readAll(), source.readAll()) << relative.toStdString();
        }
    }
    // If the folders were empty or the path wrong, the loops would run zero times and pass. The
    // count rules that out.
    EXPECT_GT(files, 0);
    EXPECT_TRUE(QFile::exists(":/Qml/Main/main.qml"));

    int pictures = 0;
    QDirIterator it(":/Resources/Images", {"*.svg"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        QSvgRenderer renderer(name);
        ASSERT_TRUE(renderer.isValid()) << name.toStdString();
        const QSize size = renderer.defaultSize();
        ASSERT_FALSE(size.isEmpty()) << name.toStdString();
        // Width and height are limited separately, so a picture of 2000 by 300 is drawn at 512 by
        // 300. The distortion does not matter, as only the presence of drawn pixels is tested.
        QImage image(size.boundedTo(QSize(512, 512)), QImage::Format_ARGB32);
        // A new image holds undefined pixels. Filling it with transparency means any alpha above
        // zero was put there by the renderer.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // Painting is finished before the pixels are read and before the image goes away.
        painter.end();
        bool drawn = false;
        // Both loops stop at the first pixel that is not fully transparent.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << name.toStdString() << " draws nothing";
        ++pictures;
    }
    EXPECT_GT(pictures, 0);
    // The splash logo, drawn from its SVG at build time.
    const QImage splash(":/Resources/Images/Logo/splash.png");
    // The compiled-in picture is measured against the SVG in the tree, so changing the SVG's size
    // without rebuilding the splash fails here.
    EXPECT_EQ(splash.size(), QSvgRenderer(tree + "/Resources/Images/Logo/splash.svg").defaultSize());
}
