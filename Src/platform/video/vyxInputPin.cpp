/*
 * Forwards the input pin's connection and streaming calls to the owning filter, refusing them
 * while the pin's connection state does not allow them.
 */
#include "platform/video/vyxInputPin.h"

namespace vyxPlatform {

HRESULT CInputPin::ReceiveConnection(IPin* connector, const CMediaType* type) {
    if (!connector || !type) return E_POINTER;
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    HRESULT hr = m_owner.CheckConnectType(*type);
    // A success other than S_OK from CheckConnectType, such as S_FALSE, still refuses the type,
    // with VFW_E_TYPE_NOT_ACCEPTED.
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    hr = m_owner.CompleteConnect(*type);
    if (FAILED(hr)) return hr;
    // The peer is recorded only after the owner accepted, so a failed CompleteConnect leaves the
    // pin unconnected.
    SetPeer(connector, *type);
    return S_OK;
}

HRESULT CInputPin::QueryAccept(const CMediaType* type) {
    if (!type) return E_POINTER;
    return m_owner.CheckConnectType(*type) == S_OK ? S_OK : S_FALSE;
}

HRESULT CInputPin::EnumMediaTypes(std::vector<CMediaType>* types) {
    if (!types) return E_POINTER;
    types->clear();
    return S_OK;
}

HRESULT CInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    return m_owner.ReceiveSample(sample);
}

HRESULT CInputPin::EndOfStream() {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    return m_owner.ReceiveEndOfStream();
}

}  // namespace vyxPlatform
