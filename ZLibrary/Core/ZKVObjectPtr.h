// Object-reference entry: the id of a stored object (0 for no object).
#pragma once

#include "ZLibrary/Core/ZKV.h"

class ZKVObjectPtr : public ZKV
{
public:
    ZKVObjectPtr(ZString const& name, int id);
    ZKVObjectPtr(ZKVObjectPtr const& other);
    ZKVObjectPtr& operator=(ZKVObjectPtr const& other);
    ~ZKVObjectPtr() override;

    ZKV* clone() const override;
    int inq_no_elems() const override;

    int inq_id() const { return m_id; }
    void set_id(int id) { m_id = id; }

private:
    int m_id;
};
