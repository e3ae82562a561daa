// Element records of the PROFIBUS DP-V1 communication documents. Their tags
// are unprefixed: the elements belong to the document's own schema.
#pragma once

#include "common/xmlhelperclass/XmlContainerElement.h"
#include "common/xmlhelperclass/XmlElement.h"

struct ConnectRequestElement : XmlElement<2> {
    ConnectRequestElement(BYTE api = 0, BYTE busAddress = 0);
    BYTE GetApi() const;
    BYTE GetBusAddress() const;
    void ConvertReadValues();
};

struct ConnectResponseElement : XmlElement<4> {
    ConnectResponseElement(BYTE api = 0, BYTE busAddress = 0, LPCWSTR communicationReference = L"",
                           LPCWSTR errorCode = L"");
    BYTE GetApi() const;
    BYTE GetBusAddress() const;
    CComBSTR GetCommunicationReference() const;
    ULONG GetErrorCode() const;
    void SetCommunicationReference(LPCWSTR communicationReference);
    void ConvertReadValues();
};

struct DisconnectRequestElement : XmlElement<3> {
    DisconnectRequestElement(BYTE api = 0, BYTE busAddress = 0, LPCWSTR communicationReference = L"");
    BYTE GetApi() const;
    BYTE GetBusAddress() const;
    CComBSTR GetCommunicationReference() const;
    void ConvertReadValues();
};

struct DisconnectResponseElement : XmlElement<4> {
    DisconnectResponseElement(BYTE api = 0, BYTE busAddress = 0, LPCWSTR communicationReference = L"",
                              LPCWSTR errorCode = L"");
    BYTE GetApi() const;
    BYTE GetBusAddress() const;
    CComBSTR GetCommunicationReference() const;
    ULONG GetErrorCode() const;
    void ConvertReadValues();
};

struct ReadRequestElement : XmlElement<3> {
    ReadRequestElement(BYTE slot = 0, BYTE index = 0, LPCWSTR communicationReference = L"");
    BYTE GetSlot() const;
    BYTE GetIndex() const;
    CComBSTR GetCommunicationReference() const;
    void ConvertReadValues();
};

struct ReadResponseElement : XmlElement<4> {
    ReadResponseElement(BYTE slot = 0, BYTE index = 0, LPCWSTR communicationReference = L"",
                        LPCWSTR errorCode = L"");
    BYTE GetSlot() const;
    BYTE GetIndex() const;
    CComBSTR GetCommunicationReference() const;
    ULONG GetErrorCode() const;
    void ConvertReadValues();
};

struct WriteRequestElement : XmlElement<3> {
    WriteRequestElement(BYTE slot = 0, BYTE index = 0, LPCWSTR communicationReference = L"");
    BYTE GetSlot() const;
    BYTE GetIndex() const;
    CComBSTR GetCommunicationReference() const;
    void ConvertReadValues();
};

struct WriteResponseElement : XmlElement<4> {
    WriteResponseElement(BYTE slot = 0, BYTE index = 0, LPCWSTR communicationReference = L"",
                         LPCWSTR errorCode = L"");
    BYTE GetSlot() const;
    BYTE GetIndex() const;
    CComBSTR GetCommunicationReference() const;
    ULONG GetErrorCode() const;
    void ConvertReadValues();
};

struct AbortElement : XmlElement<1> {
    explicit AbortElement(LPCWSTR communicationReference = L"");
    CComBSTR GetCommunicationReference() const;
    void ConvertReadValues() {}
};

struct NetworkAddressElement : XmlElement<3> {
    NetworkAddressElement(BYTE api = 0, BYTE scl = 0, LPCWSTR networkMACAddress = L"");
    BYTE GetApi() const;
    BYTE GetScl() const;
    CComBSTR GetNetworkMACAddress() const;
    void ConvertReadValues();
};

using DestNetworkAddressElement = XmlContainerElement<L"destNetworkAddress">;
using SrcNetworkAddressElement = XmlContainerElement<L"srcNetworkAddress">;
