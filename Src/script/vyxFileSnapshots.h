// The scripts' file snapshots: whole files kept in memory in the order they were stored, written to
// or read from a save container with SerializeFile.
//
// Container file (little-endian): int32 snapshot count, then per snapshot the path in a zero-filled
// 260-byte field, the int32 data length and the data.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "script/vyxFileSnapshot.h"

class CFileSnapshots {
public:
    // Appends a snapshot of the file; one that cannot be read is appended empty.
    void Store(const std::string& path);
    // The snapshot of that index writes itself back; false for an index outside the list, an empty
    // snapshot or a failed write.
    bool Restore(int index) const;
    void Clear() { m_snapshots.clear(); }
    std::size_t Count() const { return m_snapshots.size(); }
    const CFileSnapshot& At(std::size_t index) const { return *m_snapshots[index]; }

    std::string Encode() const;
    // Replaces the list with the snapshots of a container image. Snapshots whose path could write
    // outside the game folder are dropped with a log line; a damaged image keeps the snapshots before
    // the damage and answers false with why.
    bool Decode(const std::string& bytes, std::string& error);

    // Replaces the file atomically; false (logged) when it cannot be written, the old file kept.
    bool Save(const std::string& path) const;
    // Empties the list, then reads the container whole: true when it was read. A missing file leaves
    // the list empty; so does a damaged one, which is logged.
    bool Load(const std::string& path);

private:
    std::vector<std::unique_ptr<CFileSnapshot>> m_snapshots;
};
