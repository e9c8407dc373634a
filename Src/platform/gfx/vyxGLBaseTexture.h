// What the device needs of every texture kind of the GL backend (2D and cube) to sample it.
#pragma once

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGLFunctions.h"
#include "platform/gfx/vyxGLShaderContract.h"

namespace vyxPlatform::gfx {

class CGLBaseTexture {
public:
    // The GL texture, with data written through locks uploaded first.
    virtual GLuint BindableName() = 0;
    virtual GLenum Target() const = 0;  // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
    virtual D3DFORMAT TextureFormat() const = 0;
    virtual D3DPOOL TexturePool() const = 0;
    virtual UINT Levels() const = 0;
    TextureKind Kind() const { return Target() == GL_TEXTURE_CUBE_MAP ? TextureKind::Cube : TextureKind::Tex2D; }

    // A texture of the GL backend, or null for any other.
    static CGLBaseTexture* From(IDirect3DBaseTexture8* texture) { return dynamic_cast<CGLBaseTexture*>(texture); }

protected:
    virtual ~CGLBaseTexture() = default;
};

}  // namespace vyxPlatform::gfx
