#include "ZLibrary/Core/ZObjectWriter.h"

#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDWriter.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZObject.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"

#include <string>

ZObjectWriter::ZObjectWriter(ZWStream& stream, bool binary)
    : m_writer(new ZKVDWriter(stream, binary)), m_root(new ZKVD()), m_next_id(1)
{
}

ZObjectWriter::~ZObjectWriter()
{
    delete m_root;
    delete m_writer;
}

bool ZObjectWriter::write_root(ZKV* root_entry)
{
    // A later call replaces the previous top object; the objects stored so
    // far stay, so their ids keep resolving.
    m_root->delete_kv(ZString("root"));
    if (!m_root->add_kv(root_entry).second)
        delete root_entry;
    return m_writer->write(m_root);
}

bool ZObjectWriter::write(ZObject* object)
{
    if (!object) {
        ZProgramErrorOutput::do_warn(ZUString("Null object written by value."), "ZObjectWriter",
                                     52);
        return write_root(new ZKVKVD(ZString("root"), new ZKVD()));
    }
    return write_root(object->store(ZString("root"), this));
}

bool ZObjectWriter::write_ref(ZObject* object)
{
    return write_root(store_ref(ZString("root"), object));
}

ZKV* ZObjectWriter::store_ref(ZString const& name, ZObject* object)
{
    if (!object)
        return new ZKVObjectPtr(name, 0);
    std::map<ZObject const*, ZKVObjectPtrInst>::const_iterator it = m_objects.find(object);
    if (it != m_objects.end())
        return new ZKVObjectPtr(name, it->second.id);
    int id = m_next_id++;
    // Entered before it stores itself, so that references to it made
    // meanwhile get the same id and cycles end here.
    m_objects[object] = ZKVObjectPtrInst(object, id);
    ZKVD* kvd = object->store_in_kvd(this);
    if (!kvd)
        kvd = new ZKVD();
    kvd->delete_kv(ZString("classname"));
    kvd->add_string(ZString("classname"), object->inq_classname());
    std::string key = std::to_string(id);
    ZString zkey(key.c_str());
    m_root->delete_kv(zkey);
    m_root->add_kv(new ZKVKVD(zkey, kvd));
    return new ZKVObjectPtr(name, id);
}
