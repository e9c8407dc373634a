// Triangle strips read back as a drawing device reads them, for the tests of the strip builder and
// of the water mesh.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace striptest {

using Triangle = std::array<std::uint32_t, 3>;

// Rotated so that the smallest index comes first: the same triangle with the same winding compares
// equal. Without the winding the indices are sorted.
inline Triangle Canonical(Triangle t, bool keepWinding) {
    if (!keepWinding) {
        std::sort(t.begin(), t.end());
        return t;
    }
    while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
    return t;
}

inline std::vector<Triangle> Sorted(std::vector<Triangle> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The triangles of one strip: every odd triangle swaps its first two vertices; triangles with a
// repeated index draw nothing.
template <typename Index>
void AppendStrip(const Index* v, std::uint32_t length, bool keepWinding, std::vector<Triangle>& out) {
    for (std::uint32_t k = 0; k + 2 < length; ++k) {
        Triangle t = (k & 1) ? Triangle{v[k + 1], v[k], v[k + 2]} : Triangle{v[k], v[k + 1], v[k + 2]};
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
        out.push_back(Canonical(t, keepWinding));
    }
}

// The triangles of an indexed list, in the same form.
template <typename Index>
std::vector<Triangle> ListTriangles(const std::vector<Index>& idx, bool keepWinding) {
    std::vector<Triangle> out;
    for (size_t i = 0; i + 2 < idx.size(); i += 3) out.push_back(Canonical({idx[i], idx[i + 1], idx[i + 2]}, keepWinding));
    return Sorted(out);
}

}  // namespace striptest
