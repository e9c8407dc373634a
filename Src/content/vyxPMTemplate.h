// A model template: the shared geometry and materials of every object made from one .pm file, and
// an engine object that joins each level using it. For now only that place in the levels; loading
// and drawing come with the scene content.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/vyxEngineObject.h"
#include "math/vyxMath.h"

class CDeformer;
class CWAF;

class CPMTemplate : public CEngineObject {
public:
    explicit CPMTemplate(const std::string& name);
    ~CPMTemplate() override;

    const std::string& GetTemplateName() const { return m_templateName; }
    // The bounds read from the file.
    const Vector3D& GetBoxMin() const { return m_boxMin; }
    const Vector3D& GetBoxMax() const { return m_boxMax; }

    // Deformers run on every object of the template after posing; the template owns them.
    void AddDeformer(CDeformer* deformer);
    std::vector<std::unique_ptr<CDeformer>>& Deformers() { return m_deformers; }
    // The ".waf" set, null until one is loaded.
    CWAF* GetWAF() const { return m_waf.get(); }
    CWAF* MakeWAF();

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }

private:
    std::string m_templateName;
    Vector3D m_boxMin;
    Vector3D m_boxMax;
    std::vector<std::unique_ptr<CDeformer>> m_deformers;
    std::unique_ptr<CWAF> m_waf;
};
