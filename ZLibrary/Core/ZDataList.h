// ZDataList: a doubly linked list of pointers to byte buffers. The list owns
// its elements, never the ZData blocks they point to.
#pragma once

class ZData;

class ZDataList
{
public:
    struct Element
    {
        Element* next = nullptr;
        Element* prev = nullptr;
        const ZData* data = nullptr;
    };

    class iterator
    {
    public:
        iterator() = default;
        explicit iterator(Element* e) : element(e) {}

        const ZData* operator*() const { return element->data; }
        iterator& operator++()
        {
            element = element->next;
            return *this;
        }
        bool operator==(const iterator& o) const { return element == o.element; }
        bool operator!=(const iterator& o) const { return element != o.element; }
        Element* inq_element() const { return element; }

    private:
        Element* element = nullptr;
    };

    ZDataList();
    ~ZDataList();
    ZDataList(const ZDataList&) = delete;
    ZDataList& operator=(const ZDataList&) = delete;

    // Links a new element in before the sentinel.
    void push_back(const ZData* data);
    iterator begin() const { return iterator(first); }
    iterator end() const { return iterator(sentinel); }
    bool empty() const { return first == sentinel; }
    int size() const;
    // Unlinks and frees the element the iterator holds; the iterator must not
    // be used afterwards. end() is ignored.
    void erase(iterator& it);

private:
    Element* first;
    Element* sentinel;
};
