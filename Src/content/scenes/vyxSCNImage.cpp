/*
 * Reads and writes scene images laid out as a header, each sub-mesh header followed by its vertex
 * and face records, then helpers, grass, references, cameras and materials as raw record arrays.
 * Reads come from a memory buffer through CByteCursor or an open file through CFileSource, both
 * offering Copy and Has to ReadFrom. Counts are checked against the bytes left before sub-meshes
 * are resized, faces naming missing vertices are dropped with a log line, and names without a
 * terminator are cut. Writing refuses sub-meshes above 65535 vertices or faces and rebuilds every
 * count from the vectors.
 */
#include "content/scenes/vyxSCNImage.h"

#include <cstring>

#include "engine/vyxLog.h"
#include "files/vyxByteCursor.h"
#include "files/vyxVirtualFile.h"

namespace {

// An open file read block by block, never past the size it had when opened.
class CFileSource {
public:
    // The readable size runs from the current position to the end; if Tell or either Seek fails it
    // stays 0, so every non-empty Copy fails.
    explicit CFileSource(CVirtualFile* file) : m_file(file) {
        const long start = CVirtualFile::Tell(file);
        if (start < 0 || CVirtualFile::Seek(file, 0, SEEK_END) != 0) return;
        const long end = CVirtualFile::Tell(file);
        if (end >= start && CVirtualFile::Seek(file, start, SEEK_SET) == 0)
            m_remaining = static_cast<std::size_t>(end - start);
    }
    // Divides instead of multiplying so a huge count cannot wrap the product; a zero item size
    // always fits.
    bool Has(std::size_t itemSize, std::size_t count) const {
        return itemSize == 0 || count <= m_remaining / itemSize;
    }
    bool Copy(void* out, std::size_t size) {
        if (size > m_remaining) return false;
        // A short read zeroes what remains, so every later non-empty Copy fails as well.
        if (size && CVirtualFile::Read(out, size, 1, m_file) != 1) {
            m_remaining = 0;
            return false;
        }
        m_remaining -= size;
        return true;
    }

private:
    CVirtualFile* m_file;
    std::size_t m_remaining = 0;
};

// A text field without a terminator is cut at its last byte; true when it had to be.
template <std::size_t N>
bool Terminate(char (&field)[N]) {
    // A field with any zero byte is left alone; an eight-byte "ABCDEFGH" becomes "ABCDEFG".
    if (std::memchr(field, 0, N)) return false;
    field[N - 1] = 0;
    return true;
}

template <typename T>
void AppendRecords(std::vector<std::uint8_t>& out, const std::vector<T>& records) {
    // Records go out as their in-memory bytes, so T's layout is the file's layout.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(records.data());
    out.insert(out.end(), bytes, bytes + records.size() * sizeof(T));
}

template <typename T>
void AppendRecord(std::vector<std::uint8_t>& out, const T& record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

}  // namespace

vyxSCN::SHeader CSCNImage::MakeHeader(std::int8_t version) {
    // Zero-initialised, so every count starts at 0 until Write fills them.
    vyxSCN::SHeader header{};
    std::memcpy(header.magic, vyxSCN::kMagic, sizeof header.magic);
    header.version = version;
    return header;
}

void CSCNImage::Clear() {
    header = vyxSCN::SHeader{};
    subMeshes.clear();
    helpers.clear();
    grass.clear();
    references.clear();
    cameras.clear();
    materials.clear();
}

bool CSCNImage::Read(const std::uint8_t* data, std::size_t size, bool extras, const std::string& name) {
    CByteCursor in(data, size);
    return ReadFrom(in, extras, name);
}

bool CSCNImage::Read(CVirtualFile* file, bool extras, const std::string& name) {
    CFileSource in(file);
    return ReadFrom(in, extras, name);
}

template <typename Source>
bool CSCNImage::ReadFrom(Source& in, bool extras, const std::string& name) {
    // Cleared first, and again on refusal, so a refused read leaves an empty image.
    Clear();
    const auto refuse = [this, &name](const std::string& why) {
        vyxLib::LogPrint("Err: Scene [%s] refused: %s", name.c_str(), why.c_str());
        Clear();
        return false;
    };
    if (!in.Copy(&header, sizeof header)) return refuse("shorter than its header");
    if (std::memcmp(header.magic, vyxSCN::kMagic, sizeof header.magic) != 0) return refuse("not a scene file");
    if (header.version < 1) return refuse("version " + std::to_string(header.version) + " is unknown");
    if (header.subMeshCount == 0) return refuse("no sub-meshes");
    // Only the sub-mesh headers' bytes are checked here, before subMeshes is resized to the count.
    if (!in.Has(sizeof(vyxSCN::SSubMeshHeader), header.subMeshCount)) return refuse("fewer sub-meshes than its count");
    // `cut` counts names that had to be cut, logged once at the end.
    int cut = Terminate(header.lightmapFolder);

    subMeshes.resize(header.subMeshCount);
    for (std::size_t s = 0; s < subMeshes.size(); ++s) {
        SSubMesh& sub = subMeshes[s];
        const std::string where = "sub-mesh " + std::to_string(s);
        if (!in.Copy(&sub.header, sizeof sub.header)) return refuse(where + " cut short");
        cut += Terminate(sub.header.name);
        if (!TakeRecords(in, sub.header.vertexCount, sub.vertices)) return refuse(where + ": vertices cut short");
        if (!TakeRecords(in, sub.header.faceCount, sub.faces)) return refuse(where + ": faces cut short");
        const std::size_t vertices = sub.vertices.size();
        const std::size_t before = sub.faces.size();
        // A face is erased when any of its three indices is past the sub-mesh's vertex count.
        std::erase_if(sub.faces, [vertices](const vyxSCN::SFace& f) {
            return f.vertex[0] >= vertices || f.vertex[1] >= vertices || f.vertex[2] >= vertices;
        });
        if (sub.faces.size() != before)
            vyxLib::LogPrint("Err: Scene [%s]: %s: %d faces name vertices it does not have, skipped", name.c_str(),
                             where.c_str(), static_cast<int>(before - sub.faces.size()));
    }

    // Sections are read in Write's order; with `extras` false they stay unread and their vectors
    // empty.
    if (extras) {
        if (!TakeRecords(in, header.helperCount, helpers)) return refuse("helpers cut short");
        if (!TakeRecords(in, header.grassCount, grass)) return refuse("grass cut short");
        if (!TakeRecords(in, header.referenceCount, references)) return refuse("references cut short");
        if (!TakeRecords(in, header.cameraCount, cameras)) return refuse("cameras cut short");
        if (!TakeRecords(in, header.materialCount, materials)) return refuse("materials cut short");
        for (vyxSCN::SHelper& h : helpers) cut += Terminate(h.name);
        for (vyxSCN::SReference& r : references) cut += Terminate(r.text);
        for (vyxSCN::SCamera& c : cameras) cut += Terminate(c.name);
        for (vyxSCN::SMaterial& m : materials) cut += Terminate(m.name);
    }
    if (cut) vyxLib::LogPrint("Err: Scene [%s]: %d names without their end, cut", name.c_str(), cut);
    return true;
}

std::size_t CSCNImage::ByteSize() const {
    std::size_t size = sizeof(vyxSCN::SHeader);
    for (const SSubMesh& sub : subMeshes)
        size += sizeof(vyxSCN::SSubMeshHeader) + sub.vertices.size() * sizeof(vyxSCN::SVertex) +
                sub.faces.size() * sizeof(vyxSCN::SFace);
    return size + helpers.size() * sizeof(vyxSCN::SHelper) + grass.size() * sizeof(vyxSCN::SGrass) +
           references.size() * sizeof(vyxSCN::SReference) + cameras.size() * sizeof(vyxSCN::SCamera) +
           materials.size() * sizeof(vyxSCN::SMaterial);
}

bool CSCNImage::Write(std::vector<std::uint8_t>& out, std::string* error) const {
    // Checked before `out` is cleared, so a refused write leaves `out` as it was.
    for (std::size_t s = 0; s < subMeshes.size(); ++s) {
        if (subMeshes[s].vertices.size() > 0xFFFF || subMeshes[s].faces.size() > 0xFFFF) {
            if (error) *error = "sub-mesh " + std::to_string(s) + " has more than 65535 vertices or faces";
            return false;
        }
    }
    out.clear();
    // ByteSize gives the exact output size, so the buffer grows once.
    out.reserve(ByteSize());
    vyxSCN::SHeader h = header;
    // Counts come from the vectors, overriding whatever the stored header held.
    h.materialCount = static_cast<std::uint32_t>(materials.size());
    h.helperCount = static_cast<std::uint32_t>(helpers.size());
    h.grassCount = static_cast<std::uint32_t>(grass.size());
    h.subMeshCount = static_cast<std::uint32_t>(subMeshes.size());
    h.referenceCount = static_cast<std::uint32_t>(references.size());
    h.cameraCount = static_cast<std::uint32_t>(cameras.size());
    AppendRecord(out, h);
    for (const SSubMesh& sub : subMeshes) {
        vyxSCN::SSubMeshHeader sh = sub.header;
        // The check above keeps both counts within 16 bits.
        sh.vertexCount = static_cast<std::uint16_t>(sub.vertices.size());
        sh.faceCount = static_cast<std::uint16_t>(sub.faces.size());
        AppendRecord(out, sh);
        AppendRecords(out, sub.vertices);
        AppendRecords(out, sub.faces);
    }
    AppendRecords(out, helpers);
    AppendRecords(out, grass);
    AppendRecords(out, references);
    AppendRecords(out, cameras);
    AppendRecords(out, materials);
    return true;
}
