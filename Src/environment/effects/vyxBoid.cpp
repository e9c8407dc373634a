/*
 * Builds a boid from its model object's world matrix and random draws, and turns the stored handle
 * back into the object each time it is asked for.
 */
#include "environment/effects/vyxBoid.h"

#include "content/models/vyxPMObject.h"
#include "engine/vyxScene.h"
#include "platform/system/vyxRandom.h"

using vyxPlatform::CRandom;

CBoid::CBoid(CPMObject* object) : m_object(vyxLib::ObjectToLua(object)) {
    const Matrix4D& world = *object->GetWorldMatrix();
    scale = world.GetScale();
    position = world.GetPosition();
    wrapTimer = static_cast<float>(CRandom::Next() % 255) / 255.0f;
    Vector3D heading;
    heading.z = static_cast<float>(CRandom::Next() % 255 - 128);
    heading.y = static_cast<float>(CRandom::Next() % 255 - 128);
    heading.x = static_cast<float>(CRandom::Next() % 255 - 128);
    SetDirection(heading);
}

void CBoid::SetDirection(const Vector3D& heading) { direction = heading.GetNormalized(); }

CPMObject* CBoid::GetObject() const {
    // Null when the handle no longer resolves or when the object is not a model object.
    CEngineObject* object = CEngine::HandleToObject(m_object);
    return object ? object->AsPMObject() : nullptr;
}
