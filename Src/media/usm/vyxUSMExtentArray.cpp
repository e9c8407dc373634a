/*
 * A run whose type id equals the last item's only adds its count there, dropping its own offset.
 */
#include "media/usm/vyxUSMExtentArray.h"

void CUSMExtentArray::Add(std::int32_t offset, std::int64_t count, std::int32_t typeId) {
    if (!m_items.empty() && m_items.back().typeId == typeId) {
        m_items.back().count += count;
        return;
    }
    m_items.push_back(Item{offset, count, typeId});
}
