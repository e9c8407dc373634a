// What every pin of the layer shares: it lives and is counted with its filter, and it knows the
// pin it is connected to (not held: the graph keeps both filters until it has disconnected them).
#pragma once

#include <string>
#include <utility>

#include "platform/video/vyxDShow.h"

namespace vyxPlatform {

class CPin : public IPin {
public:
    CPin(IBaseFilter& filter, std::string id, PIN_DIRECTION direction)
        : m_filter(filter), m_id(std::move(id)), m_direction(direction) {}
    CPin(const CPin&) = delete;
    CPin& operator=(const CPin&) = delete;

    ULONG AddRef() override { return m_filter.AddRef(); }
    ULONG Release() override { return m_filter.Release(); }
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(CMediaType* type) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(std::string* id) override;

    bool IsConnected() const { return m_peer != nullptr; }
    IPin* Peer() const { return m_peer; }
    const CMediaType& Type() const { return m_type; }
    const std::string& Id() const { return m_id; }

protected:
    ~CPin() override = default;
    // The connection is made (both sides agreed) or broken.
    void SetPeer(IPin* peer, const CMediaType& type) {
        m_peer = peer;
        m_type = type;
    }
    virtual void OnDisconnect() {}

private:
    IBaseFilter& m_filter;
    std::string m_id;
    PIN_DIRECTION m_direction;
    IPin* m_peer = nullptr;
    CMediaType m_type;
};

}  // namespace vyxPlatform
