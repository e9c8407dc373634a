// A whole file kept in memory with the path it came from, so that a save can put it back later.
#pragma once

#include <cstddef>
#include <string>

class CByteCursor;

class CFileSnapshot {
public:
    // The path field of a save container: a path and its terminating zero must fit.
    static constexpr std::size_t kPathField = 260;

    // Reads the whole file. Nothing changes (false) when it cannot be read, or when the path could
    // not be written back safely: too long for a container, or leading out of the game folder.
    bool Load(const std::string& path);
    // Writes the bytes back over the file they came from, atomically. False (nothing written) for an
    // empty snapshot or a path leading out of the game folder.
    bool Restore() const;

    // The snapshot as a container holds it: the path in a zero-filled 260-byte field, the int32
    // length, the bytes.
    void Write(std::string& out) const;
    // Reads one such record; false (with why) when the bytes end first or the length is negative.
    bool Read(CByteCursor& in, std::string& error);

    // Why the path may not be written back; empty when it may.
    static std::string UnsafePathReason(const std::string& path);

    const std::string& GetPath() const { return m_path; }
    const std::string& GetData() const { return m_data; }
    bool IsEmpty() const { return m_path.empty() || m_data.empty(); }

private:
    std::string m_path;
    std::string m_data;
};
