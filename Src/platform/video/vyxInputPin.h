// An input pin: its filter (the owner) decides which media types it takes and receives the samples
// and the end of the stream.
#pragma once

#include "platform/video/vyxPin.h"

namespace vyxPlatform {

class CInputPin final : public CPin {
public:
    class IOwner {
    public:
        virtual HRESULT CheckConnectType(const CMediaType& type) = 0;
        // The type was agreed; a failure refuses the connection.
        virtual HRESULT CompleteConnect(const CMediaType& type) = 0;
        virtual void BreakConnect() = 0;
        virtual HRESULT ReceiveSample(IMediaSample* sample) = 0;
        virtual HRESULT ReceiveEndOfStream() = 0;

    protected:
        ~IOwner() = default;
    };

    CInputPin(IBaseFilter& filter, IOwner& owner, std::string id = "In")
        : CPin(filter, std::move(id), PINDIR_INPUT), m_owner(owner) {}
    ~CInputPin() override = default;

    HRESULT Connect(IPin*, const CMediaType*) override { return E_UNEXPECTED; }
    HRESULT ReceiveConnection(IPin* connector, const CMediaType* type) override;
    HRESULT QueryAccept(const CMediaType* type) override;
    HRESULT EnumMediaTypes(std::vector<CMediaType>* types) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;

private:
    void OnDisconnect() override { m_owner.BreakConnect(); }
    IOwner& m_owner;
};

}  // namespace vyxPlatform
