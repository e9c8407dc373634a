// The device's programs by key; a program is built once and kept until its shaders go. A key GL
// refused is kept too (without a program), so it is not tried again at every draw.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/gfx/vyxGLProgram.h"
#include "platform/gfx/vyxProgramKey.h"

namespace vyxPlatform::gfx {

class CGLProgramCache {
public:
    // False for a key never built; *program is null for one GL refused.
    bool Find(const CProgramKey& key, CGLProgram** program) const {
        const auto found = m_programs.find(key);
        if (found == m_programs.end()) return false;
        *program = found->second.get();
        return true;
    }
    CGLProgram* Insert(const CProgramKey& key, std::unique_ptr<CGLProgram> program) {
        CGLProgram* kept = program.get();
        m_programs[key] = std::move(program);
        return kept;
    }
    // Drops the programs made with a deleted shader (0 matches none).
    void ForgetShader(std::uint32_t vertexShader, std::uint32_t pixelShader) {
        for (auto it = m_programs.begin(); it != m_programs.end();) {
            const bool drop = (vertexShader && it->first.vertexShader == vertexShader) ||
                              (pixelShader && it->first.pixelShader == pixelShader);
            it = drop ? m_programs.erase(it) : std::next(it);
        }
    }
    void Clear() { m_programs.clear(); }
    // Forgets every program without GL calls: their context is gone.
    void Abandon() {
        for (auto& [key, program] : m_programs)
            if (program) program->Abandon();
        m_programs.clear();
    }
    std::size_t Size() const { return m_programs.size(); }

private:
    std::unordered_map<CProgramKey, std::unique_ptr<CGLProgram>, CProgramKey::Hasher> m_programs;
};

}  // namespace vyxPlatform::gfx
