// Process-wide registry of persistent classes, by class name.
#pragma once

#include "ZLibrary/Core/ZString.h"

#include <map>

class ZClassDescriptor;

class ZClassManager
{
public:
    struct NameOrder
    {
        bool operator()(ZString const& a, ZString const& b) const { return a < b; }
    };
    typedef std::map<ZString, ZClassDescriptor*, NameOrder> descriptor_map_t;

    // The global registry, created on first use.
    static ZClassManager* inq_global();

    // Registers a descriptor under its class name; a name already
    // registered keeps its first descriptor. The manager does not own it.
    void add(ZClassDescriptor* descriptor);
    // Exact match, else null.
    ZClassDescriptor* find_descriptor(ZString const& classname) const;
    void cleanup();

    int inq_no_classes() const { return static_cast<int>(m_descriptors.size()); }
    descriptor_map_t const& inq_descriptors() const { return m_descriptors; }

private:
    ZClassManager();

    descriptor_map_t m_descriptors;
};
