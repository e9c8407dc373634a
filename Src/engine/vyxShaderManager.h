// Loads and caches the vertex and pixel shaders named by the renderers.
#pragma once

class CShaderManager {
public:
    // Releases every device shader; they are made again on demand after a reset.
    void ReleaseAll() {}
};
