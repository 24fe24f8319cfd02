#include "ZLibrary/Core/ZObject.h"

#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZObjectReader.h"
#include "ZLibrary/Core/ZObjectWriter.h"

ZObject::ZObject() = default;

ZObject::ZObject(ZKVD const&, ZObjectReader* reader, int id)
{
    if (id > 0 && reader)
        reader->add_object(id, this);
}

ZObject::~ZObject() = default;

ZString ZObject::inq_classname() const { return ZString("ZObject"); }

ZKVD* ZObject::store_in_kvd(ZObjectWriter*) { return new ZKVD(); }

ZKVKVD* ZObject::store(ZString const& name, ZObjectWriter* writer)
{
    return new ZKVKVD(name, store_in_kvd(writer));
}

ZKV* ZObject::store_ref(ZString const& name, ZObjectWriter* writer)
{
    return writer->store_ref(name, this);
}

ZObject* ZObject::s_restore_ref_zo(ZKV const* kv, ZObjectReader* reader)
{
    return reader->restore_ref(kv);
}
