#include "platform/gfx/vyxJpegReader.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/gfx/vyxDecodedPicture.h"

namespace vyxPlatform::gfx {

namespace {

// Plain data only: libjpeg leaves through longjmp, which must not skip any destructor.
struct JpegErrors {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    bool truncated;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are mostly harmless oddities; a file that ends early is damage.
void OnMessage(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) errors->truncated = true;
}

// Every 8x8 block of every component costs at least one bit of coded data (its DC difference).
std::uint64_t LeastScanBytes(const jpeg_decompress_struct& cinfo) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += std::uint64_t{cinfo.comp_info[c].width_in_blocks} * cinfo.comp_info[c].height_in_blocks;
    return blocks / 8;
}

// Reads the header and the rows, one by one as they are decoded; false (with `error`) for a picture
// out of bounds, one that the file is too short to hold, or one cut short.
bool Decompress(jpeg_decompress_struct* cinfo, const JpegErrors& errors, std::size_t fileSize,
                CDecodedImage* image, std::string* error) {
    jpeg_read_header(cinfo, TRUE);
    const bool grey = cinfo->num_components == 1;
    cinfo->out_color_space = JCS_EXT_BGRA;
    if (!CDecodedPicture::Describe(image, cinfo->image_width, cinfo->image_height, false,
                                   grey ? D3DFMT_L8 : D3DFMT_R8G8B8, D3DXIFF_JPG, error))
        return false;
    if (fileSize < LeastScanBytes(*cinfo)) {
        *error = "JPG data too short for a picture of " + std::to_string(image->width) + "x" +
                 std::to_string(image->height);
        return false;
    }
    jpeg_start_decompress(cinfo);
    // libjpeg makes up grey rows for data that ended early: stop at the first of them.
    while (cinfo->output_scanline < cinfo->output_height && !errors.truncated) {
        JSAMPROW row = CDecodedPicture::AddRow(image);
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    if (errors.truncated) {
        *error = "JPG data truncated";
        return false;
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

bool CJpegReader::Matches(const CImageBytes& bytes) {
    return bytes.Has(0, 3) && bytes.At(0)[0] == 0xFF && bytes.At(0)[1] == 0xD8 && bytes.At(0)[2] == 0xFF;
}

bool CJpegReader::Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error) {
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        *error = std::string("JPG damaged: ") + errors.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.At(0), bytes.Size());
    const bool ok = Decompress(&cinfo, errors, bytes.Size(), image, error);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace vyxPlatform::gfx
