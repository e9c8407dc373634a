// Statistics of vertex-buffer pages for the script function MemStat. The engine keeps one, built
// empty and rebuilt empty when the device is lost; nothing adds pages to it.
#pragma once

#include <vector>

#include "platform/gfx/vyxD3D8.h"

class CEngine;

class CVBManager {
public:
    struct SPage {
        IDirect3DVertexBuffer8* buffer = nullptr;
    };

    CVBManager() = default;
    CVBManager(const CVBManager&) = delete;
    CVBManager& operator=(const CVBManager&) = delete;
    ~CVBManager();

    // Releases the page's buffer and forgets the page; false for a page not held here.
    bool FreePage(SPage* page);
    // "CVBManager stat: VB pages: %d, used VRAM: %dKb" in the engine's log.
    void Stat(CEngine* engine) const;
    std::size_t GetPageCount() const { return m_pages.size(); }

private:
    std::vector<SPage*> m_pages;
};
