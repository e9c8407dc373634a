#include "media/usm/vyxUSMFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "engine/vyxLog.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/window/vyxWindows.h"

namespace {

constexpr char kMagic[10] = "USMFile#2";
// Type and field names are at most 199 characters; the length counts the NUL.
constexpr std::int32_t kMaxNameLength = 200;

// Reads little-endian values from [position, end) of the file image; every read is checked.
class CCursor {
public:
    CCursor(const std::vector<std::uint8_t>& data, size_t position, size_t end)
        : m_data(data), m_position(position), m_end(std::min(end, data.size())) {}

    size_t Position() const { return m_position; }
    size_t Left() const { return m_position < m_end ? m_end - m_position : 0; }

    bool Bytes(size_t count, const std::uint8_t*& out) {
        if (count > Left()) return false;
        out = m_data.data() + m_position;
        m_position += count;
        return true;
    }
    bool Skip(size_t count) {
        const std::uint8_t* unused;
        return Bytes(count, unused);
    }
    bool I32(std::int32_t& out) {
        const std::uint8_t* p;
        if (!Bytes(4, p)) return false;
        out = static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        return true;
    }
    bool U8(std::uint8_t& out) {
        const std::uint8_t* p;
        if (!Bytes(1, p)) return false;
        out = *p;
        return true;
    }
    // A name of `length` bytes including its NUL; the text ends at the first NUL inside them.
    bool Name(std::int32_t length, std::int32_t maxLength, std::string& out) {
        const std::uint8_t* p;
        if (length < 1 || length > maxLength || !Bytes(static_cast<size_t>(length), p)) return false;
        const auto* text = reinterpret_cast<const char*>(p);
        out.assign(text, strnlen(text, static_cast<size_t>(length)));
        return true;
    }
    bool Count(std::int32_t& out, size_t minItemSize) {
        return I32(out) && out >= 0 && static_cast<size_t>(out) <= Left() / minItemSize;
    }

private:
    const std::vector<std::uint8_t>& m_data;
    size_t m_position;
    size_t m_end;
};

// How to pass over one stored record of a type: the bytes of the fixed fields before each data field,
// then those after the last one. A record costs one step per data field, however many fixed fields
// it has.
class CRecordShape {
public:
    explicit CRecordShape(const CUSMType& type) {
        std::uint64_t run = 0;
        for (const CUSMField& field : type.GetFields()) {
            if (field.kind == CUSMField::kData) {
                m_fixedRuns.push_back(run);
                run = 0;
            } else {
                run += static_cast<std::uint32_t>(field.size);
            }
        }
        m_fixedRuns.push_back(run);
    }

    bool HasData() const { return m_fixedRuns.size() > 1; }
    // Fixed-size records only.
    std::uint64_t Size() const { return m_fixedRuns.back(); }
    // False when the record does not fit.
    bool Skip(CCursor& cursor) const {
        for (size_t i = 0; i + 1 < m_fixedRuns.size(); ++i) {
            std::int32_t length;
            if (m_fixedRuns[i] > cursor.Left() || !cursor.Skip(static_cast<size_t>(m_fixedRuns[i])) ||
                !cursor.I32(length) || length < 0 || !cursor.Skip(static_cast<size_t>(length)))
                return false;
        }
        return m_fixedRuns.back() <= cursor.Left() && cursor.Skip(static_cast<size_t>(m_fixedRuns.back()));
    }

private:
    std::vector<std::uint64_t> m_fixedRuns;
};

// Checks that runs of records lie in the record area [.., end). Runs of fixed-size records are checked
// by arithmetic; runs with data fields are walked, a run met again (by type and offset) only as far
// as it was not walked before. Every record with a data field takes at least 4 bytes, so the walks of
// a sound file, whose runs do not overlap, take fewer steps than the area has bytes; more means runs
// that overlap over and over, which only a damaged file holds.
class CExtentCheck {
public:
    CExtentCheck(const std::vector<std::uint8_t>& data, std::int64_t end) : m_data(data), m_end(end), m_budget(end) {}

    void AddType(std::int32_t id, const CUSMType& type) { m_shapes.emplace(id, CRecordShape(type)); }
    bool HasType(std::int32_t id) const { return m_shapes.count(id) != 0; }

    bool Fits(const CUSMExtentArray& extents, std::string& error) {
        for (const auto& item : extents.GetItems()) {
            if (item.offset > m_end || item.count > m_end - item.offset)
                return error = "records outside the record area", false;
            const auto shape = m_shapes.find(item.typeId);
            if (shape == m_shapes.end()) continue;
            if (!shape->second.HasData()) {
                const std::uint64_t size = shape->second.Size();
                if (size && static_cast<std::uint64_t>(item.count) > static_cast<std::uint64_t>(m_end - item.offset) / size)
                    return error = "records outside the record area", false;
                continue;
            }
            Walked& walked = m_walked[static_cast<std::uint64_t>(static_cast<std::uint32_t>(item.typeId)) << 32 |
                                      static_cast<std::uint32_t>(item.offset)];
            if (walked.count == 0) walked.position = static_cast<size_t>(item.offset);
            CCursor records(m_data, walked.position, static_cast<size_t>(m_end));
            for (; walked.count < item.count; ++walked.count) {
                if (--m_budget < 0) return error = "runs of records overlap over and over", false;
                if (!shape->second.Skip(records)) return error = "records outside the record area", false;
            }
            walked.position = records.Position();
        }
        return true;
    }

private:
    struct Walked {
        std::int64_t count = 0;
        size_t position = 0;
    };
    const std::vector<std::uint8_t>& m_data;
    std::int64_t m_end;
    std::int64_t m_budget;
    std::unordered_map<std::int32_t, CRecordShape> m_shapes;
    std::unordered_map<std::uint64_t, Walked> m_walked;
};

bool ReadExtentTable(CCursor& cursor, CUSMExtentArray& extents) {
    std::int32_t count;
    if (!cursor.Count(count, 12)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t typeId, records, offset;
        if (!cursor.I32(typeId) || !cursor.I32(records) || !cursor.I32(offset)) return false;
        if (records < 0 || offset < static_cast<std::int32_t>(sizeof kMagic)) return false;
        extents.Add(offset, records, typeId);
    }
    return true;
}

// The declared field of that name, with its byte position in the in-memory record.
const CUSMField* FindDeclaredField(const CUSMType& type, const std::string& name, int& slot) {
    slot = 0;
    for (const CUSMField& field : type.GetFields()) {
        if (field.name == name) return &field;
        slot += field.size;
    }
    return nullptr;
}

// The stored fields are the declared ones in the same places: whole records copy in one block.
bool IsFastPath(const CUSMType& stored, const CUSMType& declared) {
    auto d = declared.GetFields().begin();
    for (const CUSMField& s : stored.GetFields()) {
        if (d == declared.GetFields().end()) return false;
        if (s.kind != CUSMField::kFixed || d->kind != CUSMField::kFixed || s.name != d->name || s.size != d->size)
            return false;
        ++d;
    }
    return true;
}

// Where a stored field goes in the in-memory record; nowhere when `declared` is null.
struct SFieldTarget {
    const CUSMField* declared;
    int slot;
};

// Reads one stored record field by field into `record`. False when it does not fit; the data it had
// allocated is then freed again and its slots cleared, since the caller frees only whole records.
bool ReadRecord(CCursor& cursor, const CUSMType& stored, const std::vector<SFieldTarget>& targets,
                std::uint8_t* record) {
    std::vector<const SFieldTarget*> allocated;
    size_t t = 0;
    for (const CUSMField& field : stored.GetFields()) {
        const SFieldTarget& target = targets[t++];
        const std::uint8_t* bytes;
        std::int32_t length = field.size;
        const bool fits = (field.kind != CUSMField::kData || (cursor.I32(length) && length >= 0)) &&
                          cursor.Bytes(static_cast<size_t>(length), bytes);
        if (!fits) {
            for (const SFieldTarget* slot : allocated) {
                char* data;
                std::memcpy(&data, record + slot->slot, sizeof data);
                delete[] data;
                std::memset(record + slot->slot, 0, sizeof data);
            }
            return false;
        }
        if (!target.declared) continue;
        if (field.kind == CUSMField::kData) {
            char* data = nullptr;
            if (length > 0) {
                // One byte more, a NUL: a text stored without its own ends there.
                data = new char[static_cast<size_t>(length) + 1];
                std::memcpy(data, bytes, static_cast<size_t>(length));
                data[length] = 0;
                // A declared slot narrower than a pointer cannot hand the data over.
                if (static_cast<size_t>(target.declared->size) < sizeof data) {
                    delete[] data;
                    data = nullptr;
                } else {
                    allocated.push_back(&target);
                }
            }
            std::memcpy(record + target.slot, &data, std::min(sizeof data, static_cast<size_t>(target.declared->size)));
        } else {
            std::memcpy(record + target.slot, bytes, static_cast<size_t>(std::min(field.size, target.declared->size)));
        }
    }
    return true;
}

void ForEachFolder(CUSMList<CUSMFolder>& folders, const auto& fn) {
    for (CUSMFolder& folder : folders) {
        fn(folder);
        ForEachFolder(folder.subfolders, fn);
    }
}

}  // namespace

CUSMFile::~CUSMFile() {
    Close();
    Forget();
    m_declared.Clear();
}

void CUSMFile::Forget() {
    m_rootExtents.Clear();
    m_stored.Clear();
    m_folders.Clear();
    m_current = nullptr;
}

int CUSMFile::Close() {
    m_open = false;
    m_mode = 0;
    m_data.clear();
    m_data.shrink_to_fit();
    m_current = nullptr;
    m_nextFolderId = 1;
    return 1;
}

int CUSMFile::Open(const char* path, int mode) {
    Close();
    Forget();
    if (!path || mode != kModeRead) {
        if (mode == kModeWrite) vyxLib::LogPrint("CUSMFile: Writing record files is not supported");
        return 0;
    }
    std::string bytes;
    if (!vyxPlatform::CPathResolver::ReadAll(path, bytes)) return 0;
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        MessageBox(nullptr, "This format not suport", "Error", MB_OK);
        // Without a display the box goes to stderr alone: the log says it too.
        vyxLib::LogPrint("CUSMFile: '%s' is not a record file", path);
        return 0;
    }
    m_data.assign(bytes.begin(), bytes.end());
    m_path = path;
    m_mode = mode;
    std::string error;
    if (!Parse(error)) {
        vyxLib::LogPrint("CUSMFile: '%s' is damaged (%s)", path, error.c_str());
        Close();
        Forget();
        return 0;
    }
    m_open = true;
    return 1;
}

bool CUSMFile::Parse(std::string& error) {
    const size_t size = m_data.size();
    if (size < sizeof kMagic + 8) return error = "too short for its trailer", false;
    CCursor trailer(m_data, size - 8, size);
    trailer.I32(m_typeTable);
    trailer.I32(m_rootTable);
    const std::int64_t T = m_typeTable, R = m_rootTable;
    if (R < static_cast<std::int64_t>(sizeof kMagic) || R + 4 > T || T + 4 > static_cast<std::int64_t>(size) - 8)
        return error = "type table or root table outside the file", false;

    // Types: id, name, fields.
    CExtentCheck check(m_data, R);
    CCursor types(m_data, static_cast<size_t>(T), size - 8);
    std::int32_t typeCount;
    if (!types.Count(typeCount, 12)) return error = "bad type count", false;
    for (std::int32_t i = 0; i < typeCount; ++i) {
        std::int32_t id, nameLength, fieldCount;
        std::string name;
        if (!types.I32(id) || !types.I32(nameLength) || !types.Name(nameLength, kMaxNameLength, name))
            return error = "bad type name", false;
        if (!types.Count(fieldCount, 13)) return error = "bad field count", false;
        CUSMType type(name);
        for (std::int32_t f = 0; f < fieldCount; ++f) {
            CUSMField field;
            std::int32_t length;
            if (!types.I32(field.kind) || (field.kind != CUSMField::kFixed && field.kind != CUSMField::kData))
                return error = "bad field kind", false;
            if (!types.I32(length) || !types.Name(length, kMaxNameLength, field.name))
                return error = "bad field name", false;
            if (!types.I32(field.size) || field.size < 0) return error = "bad field size", false;
            if (field.kind == CUSMField::kData &&
                (!types.I32(length) || !types.Name(length, kMaxNameLength, field.lengthField)))
                return error = "bad length field name", false;
            type.AddStoredField(std::move(field));
        }
        // Extent tables name types by id: one id must mean one layout.
        if (check.HasType(id)) return error = "two types with one id", false;
        check.AddType(id, type);
        m_stored.Add(TypeEntry{id, std::move(type)});
    }

    // The root extent table, then the folder records up to the type table.
    CCursor folders(m_data, static_cast<size_t>(R), static_cast<size_t>(T));
    if (!ReadExtentTable(folders, m_rootExtents)) return error = "bad root extent table", false;
    std::vector<CUSMFolder*> byId(1, nullptr);
    while (folders.Position() < static_cast<size_t>(T)) {
        std::int32_t kind, storedId, parentId;
        std::uint8_t nameLength;
        std::string name;
        if (!folders.I32(kind) || kind != 1) return error = "unknown record in the folder area", false;
        if (!folders.I32(storedId) || !folders.I32(parentId) || !folders.U8(nameLength) ||
            !folders.Name(nameLength, 255, name))
            return error = "bad folder record", false;
        CUSMFolder folder;
        folder.name = std::move(name);
        folder.id = m_nextFolderId++;
        folder.tablePosition = static_cast<std::int32_t>(folders.Position());
        if (!ReadExtentTable(folders, folder.extents)) return error = "bad folder extent table", false;
        CUSMFolder* added;
        if (parentId == 0) {
            added = &m_folders.Add(std::move(folder));
        } else {
            if (parentId < 0 || static_cast<size_t>(parentId) >= byId.size())
                return error = "folder whose parent comes nowhere before it", false;
            folder.parent = byId[parentId];
            added = &folder.parent->subfolders.Add(std::move(folder));
        }
        byId.push_back(added);
    }

    // Every run of records of a known type must lie in the record area.
    bool extentsFit = check.Fits(m_rootExtents, error);
    ForEachFolder(m_folders, [&](CUSMFolder& folder) { extentsFit = extentsFit && check.Fits(folder.extents, error); });
    return extentsFit;
}

int CUSMFile::DeclareType(const CUSMType& type) {
    if (FindType(m_declared, type.GetName().c_str())) return 0;
    m_declared.Add(TypeEntry{static_cast<int>(m_declared.Count()), type});
    return 1;
}

const CUSMFile::TypeEntry* CUSMFile::FindType(const CUSMList<TypeEntry>& types, const char* name) {
    if (!name) return nullptr;
    for (const TypeEntry& entry : types)
        if (entry.type.GetName() == name) return &entry;
    return nullptr;
}

CUSMFolder* CUSMFile::FindFolder(CUSMList<CUSMFolder>& folders, const std::string& name) {
    for (CUSMFolder& folder : folders)
        if (folder.name == name) return &folder;
    return nullptr;
}

bool CUSMFile::SetFolder(const char* path) {
    if (!path) return false;
    CUSMFolder* const remembered = m_current;
    const char* p = path;
    if (*p == ':') {
        m_current = nullptr;
        ++p;
    }
    std::string rest(p);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        const std::string component = rest.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        if (component == "..") {
            if (m_current) m_current = m_current->parent;
            continue;
        }
        CUSMFolder* next = FindFolder(m_current ? m_current->subfolders : m_folders, component);
        if (!next) {
            m_current = remembered;
            return false;
        }
        m_current = next;
    }
    return true;
}

void CUSMFile::EnumFolders(void (*callback)(const char* name, void* user), void* user) {
    if (!callback) return;
    for (const CUSMFolder& folder : m_current ? m_current->subfolders : m_folders) callback(folder.name.c_str(), user);
}

int CUSMFile::ReadRecords(const char* typeName, void* buffer, int maximum) {
    if (!m_open || m_mode != kModeRead) return 0;
    const TypeEntry* declared = FindType(m_declared, typeName);
    const TypeEntry* stored = FindType(m_stored, typeName);
    if (!declared || !stored) return 0;
    const CUSMType& D = declared->type;
    const CUSMType& S = stored->type;

    std::vector<CUSMExtentArray::Item> runs;
    for (const auto& item : (m_current ? m_current->extents : m_rootExtents).GetItems())
        if (item.typeId == stored->id) runs.push_back(item);

    if (!buffer || maximum <= 0) {
        std::int64_t total = 0;
        for (const auto& item : runs) total += item.count;
        return static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
    }

    auto* out = static_cast<std::uint8_t*>(buffer);
    const size_t recordSize = static_cast<size_t>(D.GetRecordSize());
    const bool fast = IsFastPath(S, D);
    const size_t storedSize = fast ? static_cast<size_t>(S.GetRecordSize()) : 0;

    // Where each stored field goes in memory; a field missing from the declaration, or declared as the
    // other kind (a pointer slot is never filled with stored bytes, nor a fixed slot with a pointer),
    // is skipped, and so is a field the stored type names again (a slot is filled once, so that no
    // data is allocated into a slot that already holds some).
    std::vector<SFieldTarget> targets;
    std::unordered_set<const CUSMField*> taken;
    for (const CUSMField& field : S.GetFields()) {
        int slot;
        const CUSMField* d = FindDeclaredField(D, field.name, slot);
        if (d && (d->kind != field.kind || !taken.insert(d).second)) d = nullptr;
        targets.push_back(SFieldTarget{d, slot});
    }

    int read = 0;
    for (const auto& item : runs) {
        if (read >= maximum) break;
        CCursor cursor(m_data, static_cast<size_t>(item.offset), static_cast<size_t>(m_rootTable));
        const std::int64_t take = std::min<std::int64_t>(item.count, maximum - read);
        for (std::int64_t k = 0; k < take; ++k, ++read) {
            std::uint8_t* record = out + static_cast<size_t>(read) * recordSize;
            if (fast) {
                const std::uint8_t* bytes;
                if (!cursor.Bytes(storedSize, bytes)) return read;
                std::memcpy(record, bytes, storedSize);
                continue;
            }
            if (!ReadRecord(cursor, S, targets, record)) return read;
        }
    }
    return read;
}
