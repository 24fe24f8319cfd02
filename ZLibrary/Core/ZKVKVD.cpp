/*
 * Owns nested documents through raw pointers: the constructors take them over, copies duplicate
 * each one, and cleanup deletes them.
 */
#include "ZLibrary/Core/ZKVKVD.h"

#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"

ZKVKVD::ZKVKVD(ZString const& name, ZKVD* document) : ZKV(ZKV_KVD, name)
{
    m_values.push_back(document ? document : new ZKVD());
}

// A null array gives an entry with no documents, while a null element becomes an empty document,
// so positions are kept.
ZKVKVD::ZKVKVD(ZString const& name, std::vector<ZKVD*>* documents) : ZKV(ZKV_KVD, name)
{
    if (documents) {
        m_values.reserve(documents->size());
        for (ZKVD* d : *documents)
            m_values.push_back(d ? d : new ZKVD());
        delete documents;
    }
}

ZKVKVD::ZKVKVD(ZKVKVD const& other) : ZKV(other)
{
    m_values.reserve(other.m_values.size());
    for (ZKVD* d : other.m_values)
        m_values.push_back(d ? new ZKVD(*d) : nullptr);
}

// ZKV::operator= is not called, so the base part stays as it was.
ZKVKVD& ZKVKVD::operator=(ZKVKVD const& other)
{
    if (this == &other)
        return *this;
    // Copy first, so that assigning a document's own descendant stays safe.
    std::vector<ZKVD*> copies;
    copies.reserve(other.m_values.size());
    for (ZKVD* d : other.m_values)
        copies.push_back(d ? new ZKVD(*d) : nullptr);
    cleanup();
    // After the swap, copies holds only the pointers that cleanup has nulled.
    m_values.swap(copies);
    return *this;
}

ZKVKVD::~ZKVKVD() { cleanup(); }

void ZKVKVD::cleanup()
{
    for (ZKVD*& d : m_values) {
        delete d;
        // Nulling lets the destructor run cleanup again without a double delete; the count stays,
        // so readers may then meet null documents.
        d = nullptr;
    }
}

ZKV* ZKVKVD::clone() const { return new ZKVKVD(*this); }

int ZKVKVD::inq_no_elems() const { return static_cast<int>(m_values.size()); }

ZKVD* ZKVKVD::inq_value() const
{
    if (m_values.size() != 1)
        ZProgramErrorOutput::do_warn(ZUString(""), "ZKVKVD", 98);
    return m_values.empty() ? nullptr : m_values[0];
}
