// Zip archives: the archive as the current folder's "data.zip", then every entry it lists read through
// the archive and through the virtual file system.
#include <minizip/unzip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "files/vyxEntryBytes.h"
#include "files/vyxVirtualFile.h"
#include "files/vyxZipArchive.h"

namespace {

// The names minizip lists, as far as it gets.
std::vector<std::string> EntryNames(const char* path) {
    std::vector<std::string> names;
    unzFile zip = unzOpen64(path);
    if (!zip) return names;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK && names.size() < 64; status = unzGoToNextFile(zip)) {
        char name[256];
        if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        names.emplace_back(name);
    }
    unzClose(zip);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::EnterScratchFolder();
    fuzzsupport::Quiet();
    fuzzsupport::WriteFile("data.zip", std::string_view(reinterpret_cast<const char*>(data), size));
    CVirtualFile::ResetArchivesForTests();
    CZipArchive zip;
    zip.Open("data.zip");
    for (const std::string& name : EntryNames("data.zip")) {
        vyxLib::EntryBytes bytes;
        const std::string entry = CZipArchive::EntryName(name);
        if (zip.Contains(entry)) zip.ReadEntry(entry, bytes);
        std::string text;
        CVirtualFile::ReadWhole(name.c_str(), text);
    }
    CVirtualFile::ResetArchivesForTests();
    return 0;
}
