// A scratch settings store for the shell's tests: the program's organization
// and application names, XDG_CONFIG_HOME and the QSettings user path pointed
// at a fresh folder, Qt's test mode off; everything put back afterwards.
// Test mode stays off because it puts the program's data folder (the
// autosave file, the user presets) under ~/.qttest, one folder for every
// test process ctest runs at once: two of them opening a project together
// wrote one autosave file. Without it the data folder follows
// XDG_DATA_HOME, which the test entry points at a folder of its process.
#pragma once

#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace kytest {

class ScratchSettings
{
public:
    ScratchSettings()
        : m_xdg("XDG_CONFIG_HOME"), m_org(QCoreApplication::organizationName()),
          m_app(QCoreApplication::applicationName()), m_test_mode(QStandardPaths::isTestModeEnabled()),
          m_default_path(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
    {
        m_xdg.set(m_dir.path());
        QStandardPaths::setTestModeEnabled(false);
        QCoreApplication::setOrganizationName("Nimbrel");
        QCoreApplication::setApplicationName("KelvaryBody");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_dir.path()));
        QSettings().clear();
    }
    ~ScratchSettings()
    {
        QSettings().clear();
        QCoreApplication::setOrganizationName(m_org);
        QCoreApplication::setApplicationName(m_app);
        QStandardPaths::setTestModeEnabled(m_test_mode);
        // Qt's own default as it was, rather than a folder about to be removed.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_default_path);
    }
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

    std::string folder() const { return m_dir.path(); }

private:
    ScratchDir m_dir;
    EnvRestorer m_xdg;
    QString m_org;
    QString m_app;
    bool m_test_mode;
    QString m_default_path;
};

}  // namespace kytest
