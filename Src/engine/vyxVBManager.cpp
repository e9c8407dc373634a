/*
 * Owns heap-allocated page records, each holding one vertex buffer. The destructor frees them from
 * the back through FreePage, and Stat adds up the sizes the buffers report.
 */
#include "engine/vyxVBManager.h"

#include <algorithm>

#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"

CVBManager::~CVBManager() {
    while (!m_pages.empty()) FreePage(m_pages.back());
}

bool CVBManager::FreePage(SPage* page) {
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    if (it == m_pages.end()) return false;
    m_pages.erase(it);
    // The page leaves the list before its buffer is released and the record deleted, so every call
    // in the destructor's loop shrinks the list.
    vyxLib::ReleaseInterface(page->buffer);
    delete page;
    return true;
}

void CVBManager::Stat(CEngine* engine) const {
    if (!engine) return;
    unsigned long bytes = 0;
    for (const SPage* page : m_pages) {
        D3DVERTEXBUFFER_DESC desc;
        // A page with no buffer, or whose GetDesc fails, adds nothing. The byte total is shown in
        // whole kilobytes, e.g. 3000 bytes as 2Kb.
        if (page->buffer && SUCCEEDED(page->buffer->GetDesc(&desc))) bytes += desc.Size;
    }
    vyxLib::LogPrint("CVBManager stat: VB pages: %d, used VRAM: %dKb", static_cast<int>(m_pages.size()),
                     static_cast<int>(bytes / 1024));
}
