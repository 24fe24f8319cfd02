// Scratch tutorial folders and settings for the tutorial-layer tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace tutorialtest {

// A temporary tutorial folder and a scratch settings store under the test's
// own organisation name; both go when the fixture ends, and the settings
// path returns to Qt's default.
class TutorialFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(config.isValid());
        old_organisation = QCoreApplication::organizationName();
        old_application = QCoreApplication::applicationName();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        QCoreApplication::setOrganizationName("KelvaryTutorialTest");
        QCoreApplication::setApplicationName("TutorialTest");
        QSettings().clear();
    }

    void TearDown() override
    {
        QSettings().clear();
        QCoreApplication::setOrganizationName(old_organisation);
        QCoreApplication::setApplicationName(old_application);
        // Qt's own default, rather than a folder about to be removed.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    QString path(const QString& relative) const { return QDir(folder.path()).filePath(relative); }

    // Writes the text into the folder, making folders on the way.
    void write(const QString& relative, const QByteArray& text) const
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }

    QTemporaryDir folder;
    QTemporaryDir config;
    QString old_organisation;
    QString old_application;
};

}  // namespace tutorialtest
