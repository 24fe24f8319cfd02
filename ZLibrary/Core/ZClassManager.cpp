/*
 * Maps class names to descriptors in one process-wide registry, which descriptors join from their
 * constructors.
 */
#include "ZLibrary/Core/ZClassManager.h"

#include "ZLibrary/Core/ZClassDescriptor.h"

ZClassManager::ZClassManager() = default;

ZClassManager* ZClassManager::inq_global()
{
    // Built on the first call, so a descriptor constructed during static initialisation already
    // finds a usable map.
    static ZClassManager s_global;
    return &s_global;
}

void ZClassManager::add(ZClassDescriptor* descriptor)
{
    if (!descriptor)
        return;
    m_descriptors.insert(descriptor_map_t::value_type(descriptor->inq_classname(), descriptor));
}

ZClassDescriptor* ZClassManager::find_descriptor(ZString const& classname) const
{
    descriptor_map_t::const_iterator it = m_descriptors.find(classname);
    return it == m_descriptors.end() ? nullptr : it->second;
}

void ZClassManager::cleanup() {}
