// Registration of a persistent class: its name, its base class name and the
// factory that rebuilds an object from its document. Descriptors are
// static objects; constructing one registers it with the global manager.
#pragma once

#include "ZLibrary/Core/ZString.h"

class ZKVD;
class ZObject;
class ZObjectReader;

typedef ZObject* (*zobject_factory_t)(ZKVD const& kvd, ZObjectReader* reader, int id);

class ZClassDescriptor
{
public:
    ZClassDescriptor(const char* classname, const char* base_classname, zobject_factory_t factory);

    ZClassDescriptor(ZClassDescriptor const&) = delete;
    ZClassDescriptor& operator=(ZClassDescriptor const&) = delete;

    ZString const& inq_classname() const { return m_classname; }
    ZString const& inq_base_classname() const { return m_base_classname; }
    zobject_factory_t inq_factory() const { return m_factory; }

    // A new object built by the factory, or null when there is none.
    ZObject* new_object(ZKVD const& kvd, ZObjectReader* reader, int id) const;

private:
    ZString m_classname;
    ZString m_base_classname;
    zobject_factory_t m_factory;
};
