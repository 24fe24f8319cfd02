/*
 * Answers the environment questions of start-up with fixed values and can launch the program again
 * as a separate process, with a modal box for a launch that fails.
 */
#include "Source/Application/KYBodyEnvSetter.h"

#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace {
void show_failure(const QString& verb, const QString& program)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kelvary Body Launcher"),
                    KYBodyEnvSetter::failure_text(verb, program), QMessageBox::Ok, nullptr);
    box.exec();
}
}  // namespace

bool KYBodyEnvSetter::inq_exit_required(int, char**)
{
    return false;
}

bool KYBodyEnvSetter::test_environment_variables()
{
    return true;
}

void KYBodyEnvSetter::set_environment_variables() {}

QString KYBodyEnvSetter::failure_text(const QString& verb, const QString& program)
{
    // The path is filled in by its own arg() call, after the other texts, so a "%1" inside a path
    // stays as it is.
    return QStringLiteral("%1: failed to %2 Kelvary Body application at:")
               .arg(QStringLiteral("Kelvary Body Launcher"), verb) +
           QStringLiteral("\n\"%1\"").arg(program);
}

bool KYBodyEnvSetter::start_new_application(int argc, char** argv)
{
    // Without argv[0] there is no path to name, so this case returns false without a box.
    if (argc < 1 || !argv || !argv[0])
        return false;
    const QString program = QString::fromLocal8Bit(argv[0]);
    if (!QFile::exists(program)) {
        show_failure(QStringLiteral("find"), program);
        return false;
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // True says that the process was started, not that it went on to run well.
    if (QProcess::startDetached(program, arguments))
        return true;
    show_failure(QStringLiteral("launch"), program);
    return false;
}
