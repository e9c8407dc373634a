// An output pin of a source: it offers its media types best first and, once connected, hands the
// source's samples to its peer.
#pragma once

#include <vector>

#include "platform/video/vyxPin.h"

namespace vyxPlatform {

class COutputPin final : public CPin {
public:
    COutputPin(IBaseFilter& filter, std::string id, std::vector<CMediaType> types)
        : CPin(filter, std::move(id), PINDIR_OUTPUT), m_types(std::move(types)) {}
    ~COutputPin() override = default;

    HRESULT Connect(IPin* receivePin, const CMediaType* type) override;
    HRESULT ReceiveConnection(IPin*, const CMediaType*) override { return E_UNEXPECTED; }
    HRESULT QueryAccept(const CMediaType* type) override;
    HRESULT EnumMediaTypes(std::vector<CMediaType>* types) override;
    HRESULT Receive(IMediaSample*) override { return E_UNEXPECTED; }
    HRESULT EndOfStream() override { return E_UNEXPECTED; }

    // The streaming thread's side.
    HRESULT Deliver(IMediaSample* sample) { return Peer() ? Peer()->Receive(sample) : VFW_E_NOT_CONNECTED; }
    HRESULT DeliverEndOfStream() { return Peer() ? Peer()->EndOfStream() : VFW_E_NOT_CONNECTED; }

private:
    std::vector<CMediaType> m_types;
};

}  // namespace vyxPlatform
