// The interface's pictures: every picture the QML and script files name is
// compiled into the interface bundle and renders (SVGs through QSvgRenderer,
// bitmaps through QImage) to something that is not blank.
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>

namespace {

// Full picture names written as text literals in the interface files
// (fragments such as "_a.svg", joined to a base name at run time, and
// names with placeholders are left out).
QSet<QString> named_pictures()
{
    QSet<QString> names;
    const QString root = QString::fromStdString(kytest::source_dir());
    const QRegularExpression literal(QStringLiteral("\"([^\"<>]+\\.(?:svg|png))\""));
    for (const char* folder : {"Qml", "JavaScript"}) {
        QDirIterator it(root + "/" + folder, {"*.qml", "*.js"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            auto matches = literal.globalMatch(text);
            while (matches.hasNext()) {
                const QString name = matches.next().captured(1);
                if (!name.startsWith('_') && !name.startsWith('-'))
                    names.insert(name);
            }
        }
    }
    // The toolbar's pictures, joined from a base name and a state.
    for (const char* base : {"homeClose", "pluginClose", "save", "export", "un-do", "re-do"})
        for (const char* state : {"a", "b", "inactive", "c"})
            names.insert(QStringLiteral("tool bar/%1_%2.svg").arg(base, state));
    for (const char* state : {"a", "b", "inactive", "c"})
        names.insert(QStringLiteral("tool bar/help-%1.svg").arg(state));
    return names;
}

// Pixels that are neither fully transparent nor all one colour.
bool has_drawing(const QImage& image)
{
    bool opaque = false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 0)
                opaque = true;
            colours.insert(p);
        }
    return opaque && colours.size() > 1;
}

}  // namespace

TEST(InterfacePictures, EveryNamedPictureIsBundledAndRenders)
{
    const QSet<QString> names = named_pictures();
    // The toolbar alone names 28.
    ASSERT_GE(names.size(), 28);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QStringLiteral(":/Resources/Images/") + name;
        ASSERT_TRUE(QFile::exists(path)) << "not in the interface bundle";
        QImage image;
        if (name.endsWith(QLatin1String(".svg"))) {
            QSvgRenderer renderer(path);
            ASSERT_TRUE(renderer.isValid());
            ASSERT_FALSE(renderer.defaultSize().isEmpty());
            image = QImage(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
        } else {
            image.load(path);
            ASSERT_FALSE(image.isNull());
        }
        EXPECT_TRUE(has_drawing(image));
    }
}

// The check itself: a name that is not bundled, and a blank picture, fail.
TEST(InterfacePictures, MissingAndBlankPicturesAreCaught)
{
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/Resources/Images/tool bar/no_such_a.svg")));
    QImage blank(8, 8, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    EXPECT_FALSE(has_drawing(blank));
    blank.fill(Qt::red);
    EXPECT_FALSE(has_drawing(blank));
    blank.setPixel(3, 3, qRgb(0, 0, 255));
    EXPECT_TRUE(has_drawing(blank));
}
