/*
 * Links elements between first and a permanent sentinel that stands for the end. The sentinel's
 * prev is the last element, which lets push_back append without walking; in an empty list it is
 * null and first is the sentinel.
 */
#include "ZLibrary/Core/ZDataList.h"

ZDataList::ZDataList()
{
    sentinel = new Element;
    first = sentinel;
}

ZDataList::~ZDataList()
{
    Element* e = first;
    while (e != sentinel) {
        Element* next = e->next;
        delete e;
        e = next;
    }
    delete sentinel;
}

void ZDataList::push_back(const ZData* data)
{
    Element* e = new Element;
    e->data = data;
    e->next = sentinel;
    e->prev = sentinel->prev;
    if (first == sentinel)
        first = e;
    else
        sentinel->prev->next = e;
    sentinel->prev = e;
}

int ZDataList::size() const
{
    int n = 0;
    for (Element* e = first; e != sentinel; e = e->next)
        ++n;
    // Counted by walking the list, so the cost grows with its length.
    return n;
}

void ZDataList::erase(iterator& it)
{
    Element* e = it.inq_element();
    if (e == nullptr || e == sentinel)
        return;
    if (e == first)
        first = e->next;
    else if (e->prev != nullptr)
        e->prev->next = e->next;
    // Needs no null check, since every real element is followed by another or by the sentinel.
    e->next->prev = e->prev;
    if (first == sentinel)
        sentinel->prev = nullptr;
    delete e;
}
