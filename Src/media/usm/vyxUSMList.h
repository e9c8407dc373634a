// The list behind every collection of a record file: folders, subfolders, types, fields. Elements keep
// their addresses while the list grows, so folders can point at their parents.
#pragma once

#include <list>
#include <utility>

template <class T>
class CUSMList {
public:
    T& Add(T item) {
        m_items.push_back(std::move(item));
        return m_items.back();
    }
    void Clear() { m_items.clear(); }
    bool IsEmpty() const { return m_items.empty(); }
    size_t Count() const { return m_items.size(); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::list<T> m_items;
};
