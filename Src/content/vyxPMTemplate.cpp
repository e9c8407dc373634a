/*
 * Registers a model template as a non-drawn, non-updated engine object that owns its deformers
 * and, once made, its WAF set, updated through the template's Update.
 */
#include "content/vyxPMTemplate.h"

#include "content/vyxDeformer.h"
#include "content/vyxWAF.h"

CPMTemplate::CPMTemplate(const std::string& name) : m_templateName(name) {
    SetRenderable(false);
    SetUpdatable(false);
}

CPMTemplate::~CPMTemplate() = default;

void CPMTemplate::AddDeformer(CDeformer* deformer) {
    // Null is ignored; a deformer added is owned and deleted by the template.
    if (deformer) m_deformers.emplace_back(deformer);
}

CWAF* CPMTemplate::MakeWAF() {
    if (!m_waf) m_waf = std::make_unique<CWAF>();
    return m_waf.get();
}

bool CPMTemplate::Update(CEngine* engine) {
    if (m_waf) m_waf->Update(engine, this);
    return true;
}
