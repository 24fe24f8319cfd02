#include "Source/Services/ABZ.h"

#include "Source/Services/ABZManager.h"

namespace {
ABZManager* g_manager = nullptr;
}

ABZManager* ABZ::initialise(ABZConfiguration* configuration)
{
    if (!g_manager)
        g_manager = new ABZManager(configuration);
    return g_manager;
}

ABZManager* ABZ::instance()
{
    return g_manager;
}

void ABZ::shutdown()
{
    delete g_manager;
    g_manager = nullptr;
}
