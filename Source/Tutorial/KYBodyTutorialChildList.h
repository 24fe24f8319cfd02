// KYBodyTutorialChildList: the ordered children of a tutorial object (the
// groups of the manager, the tutorials of a group, steps, actions,
// conditions). Each child is handed to its owner as QObject parent when
// added; lookups out of range give null.
#pragma once

#include <QObject>

#include <vector>

template <typename T>
class KYBodyTutorialChildList
{
public:
    void add(QObject* owner, T* child)
    {
        child->setParent(owner);
        items.push_back(child);
    }
    int size() const { return static_cast<int>(items.size()); }
    bool empty() const { return items.empty(); }
    T* at(int i) const { return i < 0 || i >= size() ? nullptr : items[static_cast<size_t>(i)]; }
    typename std::vector<T*>::const_iterator begin() const { return items.begin(); }
    typename std::vector<T*>::const_iterator end() const { return items.end(); }

private:
    std::vector<T*> items;
};
