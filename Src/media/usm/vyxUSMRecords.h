// Reading helpers shared by the readers of record files: folders entered by the name the file holds,
// and all records of a type in the current folder at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CUSMFile;
class CUSMType;

namespace vyxLib {

// Opens the record file for reading; a file that cannot be read logs "%s: can't read %s '%s'" with
// the reader, what it reads and the path. No path (or an empty one) opens nothing and logs nothing.
bool USMOpenToRead(CUSMFile& file, const char* path, const char* reader, const char* what);
// The names of the current folder's direct subfolders, in file order.
std::vector<std::string> USMSubfolders(CUSMFile& file);
// Enters the direct subfolder of the current folder with exactly that name. Names the folder-path
// syntax cannot spell (empty, "..", holding ':') are never entered: false.
bool USMEnterSubfolder(CUSMFile& file, const std::string& name);
// The direct subfolder whose name equals `wanted`, exactly or else regardless of case; empty when
// there is none.
std::string USMFindSubfolder(CUSMFile& file, const std::string& wanted);

// Every record of the declared type in the current folder, packed back to back in `records`
// (count x the declared record size). A folder claiming more records than any real file holds is
// refused with a log line (false, nothing read).
bool USMReadAll(CUSMFile& file, const CUSMType& type, std::vector<std::uint8_t>& records, int& count);

}  // namespace vyxLib
