// A sample as a source fills it: a buffer of bytes with its start and end time. The source keeps
// one per pin and fills it again for each picture, since renderers copy what they are given before
// Receive returns.
#pragma once

#include <vector>

#include "platform/video/vyxRefCounted.h"

namespace vyxPlatform {

class CMediaSample final : public TRefCounted<IMediaSample> {
public:
    CMediaSample() = default;

    HRESULT GetPointer(BYTE** buffer) override {
        if (!buffer) return E_POINTER;
        *buffer = m_bytes.data();
        return S_OK;
    }
    long GetSize() override { return static_cast<long>(m_bytes.size()); }
    long GetActualDataLength() override { return m_length; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
        if (!start || !end) return E_POINTER;
        *start = m_start;
        *end = m_end;
        return S_OK;
    }

    // Room for `size` bytes, all of them in use.
    BYTE* Prepare(long size) {
        if (static_cast<long>(m_bytes.size()) < size) m_bytes.resize(static_cast<std::size_t>(size));
        m_length = size;
        return m_bytes.data();
    }
    void SetTime(REFERENCE_TIME start, REFERENCE_TIME end) {
        m_start = start;
        m_end = end;
    }

private:
    ~CMediaSample() override = default;
    std::vector<BYTE> m_bytes;
    long m_length = 0;
    REFERENCE_TIME m_start = 0;
    REFERENCE_TIME m_end = 0;
};

}  // namespace vyxPlatform
