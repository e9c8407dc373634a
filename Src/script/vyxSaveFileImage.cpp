/*
 * Reads a save file whole through the path resolver and passes its bytes to a decoder; a failed
 * read returns false without logging, while a decoder refusal is logged with the decoder's reason.
 */
#include "script/vyxSaveFileImage.h"

#include "engine/vyxLog.h"
#include "platform/system/vyxPathResolver.h"

namespace vyxLib {

bool DecodeSaveFile(const std::string& path, const char* who,
                    const std::function<bool(const std::string& bytes, std::string& error)>& decode) {
    std::string bytes, error;
    if (!vyxPlatform::CPathResolver::ReadAll(path, bytes)) return false;
    if (decode(bytes, error)) return true;
    LogPrint("%s: \"%s\" is damaged (%s)", who, path.c_str(), error.c_str());
    return false;
}

}  // namespace vyxLib
