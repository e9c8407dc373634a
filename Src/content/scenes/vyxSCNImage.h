// An ".scn" scene file held in memory as its records: what the scene object loads, what the scene
// generator and the tools fill and write. Reading trusts nothing in the bytes: every block is
// checked against what is left, and what can be repaired is repaired with a log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/scenes/vyxSCNFormat.h"

class CVirtualFile;

class CSCNImage {
public:
    struct SSubMesh {
        vyxSCN::SSubMeshHeader header{};
        std::vector<vyxSCN::SVertex> vertices;
        std::vector<vyxSCN::SFace> faces;
    };

    vyxSCN::SHeader header{};
    std::vector<SSubMesh> subMeshes;
    std::vector<vyxSCN::SHelper> helpers;
    std::vector<vyxSCN::SGrass> grass;
    std::vector<vyxSCN::SReference> references;
    std::vector<vyxSCN::SCamera> cameras;
    std::vector<vyxSCN::SMaterial> materials;

    // A header with the magic, the version and every other byte 0.
    static vyxSCN::SHeader MakeHeader(std::int8_t version);

    // Reads the header and the sub-meshes, and with `extras` the blocks after them; anything after
    // what was asked for is ignored. False (refused, logged with `name`) for a wrong magic, a version
    // below 1, no sub-meshes, or fewer bytes than the counts announce; the image is then empty.
    // Faces that name a vertex their sub-mesh does not have are dropped and texts that lack their
    // terminator are cut at their field's end, each with a log line.
    bool Read(const std::uint8_t* data, std::size_t size, bool extras, const std::string& name);
    // The same from an open file of the virtual file system (its blocks read straight into the
    // records); the file stays open.
    bool Read(CVirtualFile* file, bool extras, const std::string& name);
    void Clear();

    // The whole file: the header's and sub-mesh headers' counts come from the arrays, then every
    // block in file order (empty blocks write nothing). False, nothing written, when a sub-mesh has
    // more than 65535 vertices or faces (its counts are 16-bit).
    bool Write(std::vector<std::uint8_t>& out, std::string* error = nullptr) const;
    // The size Write produces.
    std::size_t ByteSize() const;

private:
    template <typename Source>
    bool ReadFrom(Source& in, bool extras, const std::string& name);
};
