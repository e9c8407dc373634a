/*
 * Keeps an ordered list of owned file snapshots and moves it between memory and a container image.
 * Encode writes the count, then each snapshot's own record. Decode reads records back in the same
 * order and drops any whose path may not be written back. Save and Load wrap these two with an
 * atomic file write and the shared save-file reader. Decode and Load both clear the list first, so
 * a read never merges with snapshots already held.
 */
#include "script/vyxFileSnapshots.h"

#include "engine/vyxLog.h"
#include "platform/system/vyxAtomicFile.h"
#include "script/vyxSaveFileImage.h"

void CFileSnapshots::Store(const std::string& path) {
    auto snapshot = std::make_unique<CFileSnapshot>();
    // Load's result is ignored, so a file that cannot be read still takes a place in the list;
    // each Store call therefore adds exactly one index.
    snapshot->Load(path);
    m_snapshots.push_back(std::move(snapshot));
}

bool CFileSnapshots::Restore(int index) const {
    // The sign is tested before the cast: cast first, -1 would become the largest size_t.
    return index >= 0 && static_cast<std::size_t>(index) < m_snapshots.size() &&
           m_snapshots[static_cast<std::size_t>(index)]->Restore();
}

std::string CFileSnapshots::Encode() const {
    std::string out;
    // The count leads, as Decode reads it before any record.
    vyxLib::AppendI32(out, static_cast<std::int32_t>(m_snapshots.size()));
    for (const auto& snapshot : m_snapshots) snapshot->Write(out);
    return out;
}

bool CFileSnapshots::Decode(const std::string& bytes, std::string& error) {
    m_snapshots.clear();
    CByteCursor in(bytes.data(), bytes.size());
    std::int32_t count;
    if (!vyxLib::TakeCount(in, count, "snapshot", error)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        auto snapshot = std::make_unique<CFileSnapshot>();
        if (!snapshot->Read(in, error))
            return error = "snapshot " + std::to_string(i) + " of " + std::to_string(count) + ": " + error, false;
        const std::string& path = snapshot->GetPath();
        // An empty path skips the check; that record is kept, and its Restore answers false.
        const std::string unsafe = path.empty() ? std::string() : CFileSnapshot::UnsafePathReason(path);
        if (!unsafe.empty()) {
            vyxLib::LogPrint("SerializeFile: snapshot \"%s\" dropped: %s", path.c_str(), unsafe.c_str());
            // A dropped record leaves no gap, so every later snapshot's index is one lower.
            continue;
        }
        m_snapshots.push_back(std::move(snapshot));
    }
    return true;
}

bool CFileSnapshots::Save(const std::string& path) const {
    return vyxPlatform::CAtomicFile::Write(path, Encode());
}

bool CFileSnapshots::Load(const std::string& path) {
    m_snapshots.clear();
    if (vyxLib::DecodeSaveFile(path, "SerializeFile",
                               [this](const std::string& bytes, std::string& error) { return Decode(bytes, error); }))
        return true;
    // A container is a whole: the snapshots before the damage are not restored on their own.
    m_snapshots.clear();
    return false;
}
