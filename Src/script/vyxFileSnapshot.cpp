/*
 * Keeps one file's path and bytes so they can be carried in a save image and written back to disk
 * later. Load reads a file from disk, Write appends it to a byte string, Read takes it back from a
 * cursor, and Restore writes it to disk atomically. The saved form is a path field of kPathField
 * bytes padded with zeros, then a 32-bit length, then the bytes. Load and Restore both run
 * UnsafePathReason first.
 */
#include "script/vyxFileSnapshot.h"

#include <cstdint>

#include "engine/vyxLog.h"
#include "platform/system/vyxAtomicFile.h"
#include "platform/system/vyxPathResolver.h"
#include "script/vyxSaveFileImage.h"

// An empty result means the path is accepted. The path must be shorter than kPathField so that it
// fits the field with a terminating zero.
std::string CFileSnapshot::UnsafePathReason(const std::string& path) {
    if (path.size() >= kPathField) return "longer than 259 characters";
    if (!vyxPlatform::CPathResolver::IsInsideGameFolder(path)) return vyxPlatform::CPathResolver::kOutsideReason;
    return {};
}

bool CFileSnapshot::Load(const std::string& path) {
    if (path.empty()) return false;
    const std::string unsafe = UnsafePathReason(path);
    if (!unsafe.empty()) {
        vyxLib::LogPrint("SerializeFile: \"%s\" not stored: %s", path.c_str(), unsafe.c_str());
        return false;
    }
    std::string data;
    if (!vyxPlatform::CPathResolver::ReadAll(path, data)) return false;
    // The length is stored as a signed 32-bit value, so larger data could not be written out.
    if (data.size() > INT32_MAX) {
        vyxLib::LogPrint("SerializeFile: \"%s\" not stored: larger than 2 GiB", path.c_str());
        return false;
    }
    // The snapshot changes only on success, so a failed load keeps the previous path and data.
    m_path = path;
    m_data = std::move(data);
    return true;
}

// The path is checked again because it may have come from a save image through Read.
bool CFileSnapshot::Restore() const {
    if (IsEmpty()) return false;
    const std::string unsafe = UnsafePathReason(m_path);
    if (!unsafe.empty()) {
        vyxLib::LogPrint("SerializeFile: \"%s\" not restored: %s", m_path.c_str(), unsafe.c_str());
        return false;
    }
    return vyxPlatform::CAtomicFile::Write(m_path, m_data);
}

void CFileSnapshot::Write(std::string& out) const {
    // The path is cut to kPathField - 1 characters and padded with zeros, so the field is always
    // kPathField bytes and ends in a zero. For example, "a.lua" becomes 5 characters followed by
    // kPathField - 5 zeros.
    std::string field = m_path.substr(0, kPathField - 1);
    field.resize(kPathField, '\0');
    out += field;
    vyxLib::AppendI32(out, static_cast<std::int32_t>(m_data.size()));
    out += m_data;
}

bool CFileSnapshot::Read(CByteCursor& in, std::string& error) {
    const std::uint8_t* field = in.Take(kPathField);
    std::int32_t length;
    // The comma expression sets the message and returns false in a single statement.
    if (!field || !vyxLib::TakeI32(in, length)) return error = "cut short", false;
    if (length < 0) return error = "negative length", false;
    const std::uint8_t* data = in.Take(static_cast<size_t>(length));
    if (!data) return error = "longer than the bytes left", false;
    // The members are set only after every check has passed; a failed read leaves them as they
    // were.
    m_path = vyxLib::TextOf(field, kPathField);
    m_data.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return true;
}
