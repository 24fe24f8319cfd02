/*
 * Parses a key-value document into one tree and hands out the objects it describes. Each
 * constructor reads the whole tree, then make_ref_objects indexes its numbered entries by id.
 * restore_ref looks an id up in that index, builds the object through its class descriptor and
 * remembers it, so a second reference gets the same pointer. The index points into the tree under
 * m_root, so the tree has to outlive every lookup.
 */
#include "ZLibrary/Core/ZObjectReader.h"

#include "ZLibrary/Core/ZClassDescriptor.h"
#include "ZLibrary/Core/ZClassManager.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVDReader.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZObject.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZRMemory.h"

#include <string>

namespace {

// A key made of decimal digits only, with a value that fits an int.
bool decimal_id(ZString const& key, int* id)
{
    int n = key.strlen();
    // Nine digits is the limit because 999999999 still fits a 32-bit int, while ten digits could
    // overflow v. The caller's id is written only on success.
    if (n == 0 || n > 9)
        return false;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        char c = key.inq_char_at(i);
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *id = v;
    return true;
}

}  // namespace

ZObjectReader::ZObjectReader(ZFileLocation const& location) : m_root(nullptr), m_building(0)
{
    ZRFile file;
    file.open(location);
    read_document(file);
}

ZObjectReader::ZObjectReader(ZData const* data) : m_root(nullptr), m_building(0)
{
    ZRMemory memory;
    if (data)
        memory.add_data(data);
    read_document(memory);
}

ZObjectReader::ZObjectReader(ZRStream& stream) : m_root(nullptr), m_building(0) { read_document(stream); }

ZObjectReader::~ZObjectReader() { delete m_root; }

void ZObjectReader::read_document(ZRStream& stream)
{
    ZKVDReader reader(stream);
    m_root = reader.read();
    if (!m_root)
        throw ZKVDException(ZString("root"), ZUString("Empty KVD"));
    make_ref_objects();
}

void ZObjectReader::make_ref_objects()
{
    for (ZKV* kv : *m_root) {
        int id = 0;
        // The name "root" is not numeric, so the top entry is passed over here.
        if (kv->inq_type() != ZKV_KVD || kv->inq_no_elems() != 1 || !decimal_id(kv->inq_name(), &id))
            continue;
        ZKVD const* doc = static_cast<ZKVKVD const*>(kv)->inq_raw(0);
        if (doc)
            m_objects[id] = ZKVObjectPtrInst(nullptr, id, doc);
    }
}

ZKVD* ZObjectReader::read() { return m_root->find_kvd(ZString("root")); }

ZObject* ZObjectReader::read_ref() { return restore_ref(read_root_kv()); }

ZKV* ZObjectReader::read_root_kv() { return m_root->find_kv(ZString("root")); }

ZObject* ZObjectReader::restore_ref(ZKV const* kv)
{
    if (!kv || kv->inq_type() != ZKV_OBJECTPTR)
        throw ZKVDException(ZString("root"), ZUString("Invalid key type for referenced object"));
    int id = static_cast<ZKVObjectPtr const*>(kv)->inq_id();
    // ZObjectWriter numbers objects from 1 and writes 0 for a null pointer, so 0 comes back as
    // null and not as an error.
    if (id < 1)
        return nullptr;
    std::map<int, ZKVObjectPtrInst>::iterator it = m_objects.find(id);
    if (it == m_objects.end()) {
        std::string msg = "Unknown object ID '" + std::to_string(id) + "'";
        throw ZKVDException(kv->inq_name(), ZUString(msg.c_str()));
    }
    if (it->second.object)
        return it->second.object;
    ZKVD const& doc = *it->second.kvd;
    ZString classname = doc.find_string(ZString("classname"));
    ZClassDescriptor* descriptor = ZClassManager::inq_global()->find_descriptor(classname);
    if (!descriptor) {
        std::string msg = "Unknown class: '";
        if (classname.strlen() > 0)
            msg += static_cast<const char*>(classname);
        msg += "'";
        throw ZKVDException(kv->inq_name(), ZUString(msg.c_str()));
    }
    // Building an object builds the objects it refers to first; a chain
    // of references longer than this is refused rather than exhausting
    // the stack.
    if (m_building >= s_max_nesting)
        throw ZKVDException(kv->inq_name(), ZUString("Object references nested too deeply"));
    ++m_building;
    try {
        // The descriptor gets this reader and the id, so code run during the build can call
        // add_object and restore_ref. The iterator survives such nested calls: map insertions
        // leave it valid and nothing erases entries.
        ZObject* object = descriptor->new_object(doc, this, id);
        --m_building;
        if (object)
            it->second.object = object;
        return object;
    } catch (...) {
        --m_building;
        // The half-built object is gone; forget it so that no later
        // reference resolves to it.
        m_objects[id].object = nullptr;
        throw;
    }
}

void ZObjectReader::add_object(int id, ZObject* object)
{
    // Uses find because operator[] would insert an entry without a document, which restore_ref
    // would later dereference.
    std::map<int, ZKVObjectPtrInst>::iterator it = m_objects.find(id);
    if (it != m_objects.end())
        it->second.object = object;
}
