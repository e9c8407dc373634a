/*
 * Connects an output pin either with the one type the caller names, after checking it is among the
 * pin's own, or by offering its types in order until the receiving pin takes one.
 */
#include "platform/video/vyxOutputPin.h"

namespace vyxPlatform {

namespace {

// Format blocks are compared byte for byte; two empty blocks match without memcmp.
bool SameType(const CMediaType& a, const CMediaType& b) {
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
           a.FormatLength() == b.FormatLength() &&
           (a.FormatLength() == 0 || std::memcmp(a.Format(), b.Format(), a.FormatLength()) == 0);
}

}  // namespace

HRESULT COutputPin::Connect(IPin* receivePin, const CMediaType* type) {
    if (!receivePin) return E_POINTER;
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (type) {
        if (QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
        const HRESULT hr = receivePin->ReceiveConnection(this, type);
        if (SUCCEEDED(hr)) SetPeer(receivePin, *type);
        return hr;
    }
    // The first type, in the pin's order, that the receiver accepts wins. A receiver failing every
    // type leaves the pin unconnected.
    for (const CMediaType& offered : m_types) {
        if (FAILED(receivePin->ReceiveConnection(this, &offered))) continue;
        SetPeer(receivePin, offered);
        return S_OK;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT COutputPin::QueryAccept(const CMediaType* type) {
    if (!type) return E_POINTER;
    for (const CMediaType& offered : m_types)
        if (SameType(offered, *type)) return S_OK;
    return S_FALSE;
}

HRESULT COutputPin::EnumMediaTypes(std::vector<CMediaType>* types) {
    if (!types) return E_POINTER;
    *types = m_types;
    return S_OK;
}

}  // namespace vyxPlatform
