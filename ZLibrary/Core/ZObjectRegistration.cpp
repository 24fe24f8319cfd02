// Registration of the core library's own persistent class. Nothing refers
// to this file: it is linked because the library is linked whole.
#include "ZLibrary/Core/ZClassDescriptor.h"
#include "ZLibrary/Core/ZObject.h"

namespace {

ZObject* new_zobject(ZKVD const& kvd, ZObjectReader* reader, int id)
{
    return new ZObject(kvd, reader, id);
}

ZClassDescriptor s_zobject_descriptor("ZObject", "", new_zobject);

}  // namespace
