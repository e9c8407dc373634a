/*
 * Implements the IPin calls every pin shares by reading the peer and media type that SetPeer
 * stores; calls that need a connection fail with VFW_E_NOT_CONNECTED when there is none.
 */
#include "platform/video/vyxPin.h"

namespace vyxPlatform {

HRESULT CPin::Disconnect() {
    if (!m_peer) return S_FALSE;
    // The subclass hook runs while the peer and type are still set, so it can still see the
    // connection it is breaking.
    OnDisconnect();
    m_peer = nullptr;
    m_type = CMediaType();
    return S_OK;
}

HRESULT CPin::ConnectedTo(IPin** pin) {
    // When there is no peer this writes null, so the caller never reads an old value on failure.
    if (!pin) return E_POINTER;
    *pin = m_peer;
    if (!m_peer) return VFW_E_NOT_CONNECTED;
    // The caller gets its own reference and must release it.
    m_peer->AddRef();
    return S_OK;
}

HRESULT CPin::ConnectionMediaType(CMediaType* type) {
    if (!type) return E_POINTER;
    if (!m_peer) return VFW_E_NOT_CONNECTED;
    *type = m_type;
    return S_OK;
}

HRESULT CPin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = m_direction;
    return S_OK;
}

HRESULT CPin::QueryId(std::string* id) {
    if (!id) return E_POINTER;
    *id = m_id;
    return S_OK;
}

}  // namespace vyxPlatform
