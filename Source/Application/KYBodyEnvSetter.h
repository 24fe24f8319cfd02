// KYBodyEnvSetter: the environment check and relaunch hooks of start-up.
// On this platform no environment needs setting and no relaunch is asked
// for; start_new_application starts the program again, detached, with the
// same arguments.
#pragma once

class QString;

class KYBodyEnvSetter
{
public:
    static bool inq_exit_required(int argc, char** argv);
    static bool test_environment_variables();
    static void set_environment_variables();
    // Starts argv[0] detached with argv[1..]; true when it started. A
    // missing program ("find") or a failed start ("launch") shows the
    // launcher's failure box.
    static bool start_new_application(int argc, char** argv);

    // The failure box's text for the verb and program path.
    static QString failure_text(const QString& verb, const QString& program);
};
