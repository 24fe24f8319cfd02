// ABZ: the process-wide A/B-test manager, made once from the application's
// configuration.
#pragma once

class ABZConfiguration;
class ABZManager;

class ABZ
{
public:
    // Creates the manager on the first call; later calls keep it. The
    // configuration is not owned and must outlive the manager.
    static ABZManager* initialise(ABZConfiguration* configuration);
    // The manager, or null before initialise.
    static ABZManager* instance();
    // Deletes the manager (end of the process; a later initialise makes a
    // new one).
    static void shutdown();
};
