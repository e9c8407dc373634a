/*
 * Collects named entries in memory and writes them all in one Save through minizip, in the order
 * they were added.
 */
#include "ZipWriter.h"

#include <minizip/zip.h>

namespace vyxWriters {

void CZipWriter::AddFile(const std::string& name, const std::string& data, bool deflate) {
    m_entries.push_back(Entry{name, data, deflate});
}

bool CZipWriter::Save(const std::string& path) const {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const Entry& entry : m_entries) {
        zip_fileinfo info{};
        // After the first failure no further entry is opened, but zipClose still runs so the
        // archive is closed; method 0 stores the data unpacked.
        ok = ok &&
             zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 entry.deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION) == ZIP_OK &&
             zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace vyxWriters
