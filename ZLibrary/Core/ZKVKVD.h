// Nested-document entry: one or more documents owned by the entry.
#pragma once

#include "ZLibrary/Core/ZKV.h"

#include <cstddef>
#include <vector>

class ZKVD;

class ZKVKVD : public ZKV
{
public:
    // Takes ownership of the document (a null document gives an empty one).
    ZKVKVD(ZString const& name, ZKVD* document);
    // Takes the documents in order and destroys the array object itself.
    ZKVKVD(ZString const& name, std::vector<ZKVD*>* documents);
    ZKVKVD(ZKVKVD const& other);
    // Deep copy of the documents; the entry keeps its own name.
    ZKVKVD& operator=(ZKVKVD const& other);
    ~ZKVKVD() override;

    ZKV* clone() const override;
    int inq_no_elems() const override;

    // Destroys the documents without emptying the array.
    void cleanup();

    // First document, still owned by the entry; warns when the entry does
    // not hold exactly one (null when there is none).
    ZKVD* inq_value() const;
    std::vector<ZKVD*> const& inq_values() const { return m_values; }
    ZKVD* inq_raw(int i) const { return m_values[static_cast<size_t>(i)]; }

private:
    std::vector<ZKVD*> m_values;
};
