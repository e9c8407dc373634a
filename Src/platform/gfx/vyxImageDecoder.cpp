/*
 * Decodes an image held in memory by asking each reader in turn whether the bytes match its format
 * and handing them to the first that does. The result is built in a local image and moved into the
 * caller's only on success, so a failed decode leaves *image as it was. Null arguments return
 * D3DERR_INVALIDCALL. Every other failure logs one line and returns D3DXERR_INVALIDDATA.
 */
#include "platform/gfx/vyxImageDecoder.h"

#include <string>

#include "platform/gfx/vyxBmpReader.h"
#include "platform/gfx/vyxDdsReader.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxJpegReader.h"
#include "platform/gfx/vyxPngReader.h"
#include "platform/gfx/vyxTgaReader.h"

namespace vyxPlatform::gfx {

HRESULT CImageDecoder::Decode(const void* data, UINT size, CDecodedImage* image) {
    if (!data || !image) {
        GfxLog("CImageDecoder: no data or no image to decode into");
        return D3DERR_INVALIDCALL;
    }
    const CImageBytes bytes(data, size);
    CDecodedImage decoded;
    std::string error;
    bool ok = false;
    // Formats with a signature first; TGA has none and is tried last.
    if (CDdsReader::Matches(bytes)) {
        ok = CDdsReader::Read(bytes, &decoded, &error);
    } else if (CPngReader::Matches(bytes)) {
        ok = CPngReader::Read(bytes, &decoded, &error);
    } else if (CJpegReader::Matches(bytes)) {
        ok = CJpegReader::Read(bytes, &decoded, &error);
    } else if (CBmpReader::MatchesFile(bytes) || CBmpReader::MatchesDib(bytes)) {
        ok = CBmpReader::Read(bytes, &decoded, &error);
    } else if (CTgaReader::Matches(bytes)) {
        ok = CTgaReader::Read(bytes, &decoded, &error);
    } else {
        // Nothing matched, so no reader ran and ok stays false; the size goes into the log line.
        error = "not an image file of a known kind (" + std::to_string(size) + " bytes)";
    }
    if (!ok) {
        GfxLog("CImageDecoder: " + error);
        return D3DXERR_INVALIDDATA;
    }
    *image = std::move(decoded);
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
