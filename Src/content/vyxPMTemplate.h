// A model template: the shared geometry and materials of every object made from one .pm file, and
// an engine object that joins each level using it. For now only that place in the levels; loading
// and drawing come with the scene content.
#pragma once

#include <string>

#include "engine/vyxEngineObject.h"

class CPMTemplate : public CEngineObject {
public:
    explicit CPMTemplate(const std::string& name) : m_templateName(name) {
        SetRenderable(false);
        SetUpdatable(false);
    }

    const std::string& GetTemplateName() const { return m_templateName; }

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }

private:
    std::string m_templateName;
};
