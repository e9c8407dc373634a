// Rain and cloud layers. For now only its place in the level's initialisation; the weather itself
// comes with the environment effects.
#pragma once

#include "engine/vyxEngineObject.h"

class CWeather : public CEngineObject {
public:
    CWeather() = default;

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
};
