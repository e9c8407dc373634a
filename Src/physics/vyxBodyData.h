// What the physics world keeps with each of its bodies: the faces of its collision (the level's),
// its joints, the forces and flags the force callback reads, and what its last contacts were.
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "math/vyxVector3D.h"
#include "platform/physics/vyxPhysicsKit.h"

class CTransformable;

class CBodyData {
public:
    static constexpr std::int32_t kTag = 57005;

    struct SFace {
        std::int32_t id;
        std::int32_t disabled;
    };
    struct SRange {
        std::int32_t first;
        std::int32_t last;
    };

    explicit CBodyData(CTransformable* owner) : owner(owner) {}

    // The body's data, or null for a body that carries none (a rag-doll bone's).
    static CBodyData* Of(const vyxPlatform::physics::CKitBody* body);

    int FaceCount() const { return static_cast<int>(faces.size()); }
    // Face attributes count from 1; entry a - 1 of the table describes face a.
    bool CoversAttribute(int attribute) const { return attribute >= 1 && attribute <= FaceCount(); }
    bool IsFaceDisabled(int attribute) const { return CoversAttribute(attribute) && faces[attribute - 1].disabled; }
    // The face id of an attribute, 0 outside the table.
    std::int32_t FaceId(int attribute) const { return CoversAttribute(attribute) ? faces[attribute - 1].id : 0; }
    // One range per sub-part number (the high 16 bits of a face id, signed) up to the largest found;
    // ids whose sign bit is set name no sub-part and are left out.
    void BuildSubParts();
    // Every face of the sub-part of `faceId` on or off; nothing for a sub-part outside the ranges.
    void DisableSubPart(std::int32_t faceId, bool disable);
    static int SubPartOf(std::int32_t faceId) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(faceId) >> 16); }

    std::int32_t tag = kTag;
    std::vector<SFace> faces;
    std::vector<SRange> subParts;
    vyxPlatform::physics::CKitJoint* upVectorJoint = nullptr;
    vyxPlatform::physics::CKitJoint* sliderJoint = nullptr;
    vyxPlatform::physics::CKitJoint* anchorJoint = nullptr;
    vyxPlatform::physics::CKitJoint* chainJoint = nullptr;
    vyxPlatform::physics::CKitJoint* hingeJoint = nullptr;
    float hingeLimit = 0.0f;
    float sliderMin = 0.0f;
    float sliderMax = 0.0f;
    Vector3D force;
    Vector3D scale;
    float maxSpeed = FLT_MAX;
    float sinkFactor = 10.0f;
    Vector3D levelContact;
    std::int32_t levelFaceId = 0;
    float extraGravity = 0.0f;
    bool frozen = false;
    bool resetRequested = false;
    bool rayHittable = true;
    bool rideSurface = false;
    bool buoyancy = false;
    bool stayUnder = false;
    bool speedClamp = false;
    bool isLevel = false;
    bool noGravity = false;
    bool useBodyRotation = true;
    bool useScale = true;
    bool touchedLevel = false;
    bool groundContact = false;
    CTransformable* otherObject = nullptr;
    vyxPlatform::physics::CKitBody* otherBody = nullptr;
    CTransformable* owner;
    int materialGroup = -1;
    float angularFade = 0.0f;
    float linearFade = 0.0f;
    float fluidDensity = 0.0f;
    float linearViscosity = 0.0f;
    float angularViscosity = 0.0f;
};
