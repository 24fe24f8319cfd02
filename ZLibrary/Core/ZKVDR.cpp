/*
 * Drives the reading of one document as start, name and value pairs, and end, with the format left
 * to virtual methods; nested documents come back into read_kvd(), which counts them in m_depth.
 */
#include "ZLibrary/Core/ZKVDR.h"

#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDRException.h"

#include <memory>

ZKVDR::ZKVDR(ZRStream* stream) : m_stream(stream), m_depth(0) {}

ZKVDR::~ZKVDR() = default;

namespace {

// Lowers the depth again on return and on exceptions alike.
struct DepthGuard
{
    explicit DepthGuard(int* d) : depth(d) { ++*depth; }
    ~DepthGuard() { --*depth; }
    int* depth;
};

}  // namespace

ZKVD* ZKVDR::read_kvd()
{
    if (!read_kvd_start())
        return nullptr;
    DepthGuard guard(&m_depth);
    if (m_depth > s_max_depth)
        throw ZKVDRException(this, ZKVDR_ERROR_READING_KEY);
    std::unique_ptr<ZKVD> kvd(new ZKVD());
    // Lives outside the loop so that an error at the end can name the last key read.
    ZString name;
    for (;;) {
        ZString key;
        if (!read_keyname(&key))
            break;
        name = key;
        if (kvd->inq_kv_exists(name))
            throw ZKVDRException(this, ZKVDR_DUPLICATE_KEYNAME, name);
        std::unique_ptr<ZKV> kv(read_kv(name));
        if (!kv)
            throw ZKVDRException(this, ZKVDR_ERROR_READING_KEY, name);
        // add_kv() takes ownership only on success, so kv lets go afterwards and still deletes the
        // entry if the insertion fails.
        if (kvd->add_kv(kv.get()).second)
            kv.release();
        else
            throw ZKVDRException(this, ZKVDR_DUPLICATE_KEYNAME, name);
    }
    if (!read_kvd_end())
        throw ZKVDRException(this, ZKVDR_ERROR_READING_KEY, name);
    return kvd.release();
}
