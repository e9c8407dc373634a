// The collector objects hand their triangles to when the triangles carry face ids (an SCN scene's
// are (sub-mesh << 16) | face): EnumTriangles' collector argument points to one of these. Each call
// gets the three corners in world space (nine floats) and the face id.
#pragma once

#include <cstdint>
#include <functional>

using FaceCollector = std::function<void(const float* corners, std::uint32_t faceId)>;
