/*
 * Each descriptor files itself in the global class manager as it is constructed and later builds
 * objects through its stored factory pointer.
 */
#include "ZLibrary/Core/ZClassDescriptor.h"

#include "ZLibrary/Core/ZClassManager.h"

ZClassDescriptor::ZClassDescriptor(const char* classname, const char* base_classname,
                                   zobject_factory_t factory)
    : m_classname(classname), m_base_classname(base_classname), m_factory(factory)
{
    // Runs after the members are initialised, because add reads the class name as its key.
    ZClassManager::inq_global()->add(this);
}

ZObject* ZClassDescriptor::new_object(ZKVD const& kvd, ZObjectReader* reader, int id) const
{
    return m_factory ? m_factory(kvd, reader, id) : nullptr;
}
