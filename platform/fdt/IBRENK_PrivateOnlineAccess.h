// What the central-module DTM and its I/O-module DTMs ask of each other:
// the central module answers its children's half (change id, online
// clients, cyclic reading), an I/O module its parent's half (its blocks and
// process channels). Each answers the other half with E_NOTIMPL.
// Dispatch ids follow the slots, from 1.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/T_IF_PROPERTIES.h"

constexpr int ZV7_IF_CONFIG_BLOCK_BYTES = 6;
constexpr int ZV7_IF_PARAMETER_BLOCK_BYTES = 14;

struct IBRENK_PrivateOnlineAccess : IDispatch {
    ZV7_INTERFACE(IBRENK_PrivateOnlineAccess, IDispatch, "B0222DB8-2AA9-44A4-9A45-D8F07ED3466D")
    // Parent.
    virtual HRESULT isChangeIDChanged(USHORT* changed, USHORT* changeId) = 0;
    // 0xFFFF keeps the current id.
    virtual HRESULT commitChangeID(USHORT keep) = 0;
    virtual HRESULT getNewChangeID(USHORT value, LONG* changeId) = 0;
    // Child.
    virtual HRESULT getConfigBlock(BYTE block[ZV7_IF_CONFIG_BLOCK_BYTES]) = 0;
    virtual HRESULT getParameterBlock(BYTE block[ZV7_IF_PARAMETER_BLOCK_BYTES]) = 0;
    virtual HRESULT setConfigBlock(const BYTE block[ZV7_IF_CONFIG_BLOCK_BYTES]) = 0;
    virtual HRESULT setParameterBlock(const BYTE block[ZV7_IF_PARAMETER_BLOCK_BYTES]) = 0;
    // first -1 restarts; the name is written only with more -1.
    virtual HRESULT getProcessChannel(SHORT first, BSTR* channelName, VARIANT_BOOL* more) = 0;
    virtual HRESULT getProcessChannelDescription(LONG channel, BSTR* description) = 0;
    virtual HRESULT getProcessChannelCount(LONG* count) = 0;
    // Parent.
    virtual HRESULT requestSave() = 0;
    // Child.
    virtual HRESULT getProcessChannelByIndex(LONG index, BSTR* channelName) = 0;
    virtual HRESULT initProcessChannels(LONG value1, LONG value2, LONG value3) = 0;
    virtual HRESULT getProcessDataLengths(LONG* length1, LONG* length2, LONG* length3) = 0;
    // Parent: kind -1 asks whether a download is allowed.
    virtual HRESULT isWriteAllowed(LONG kind, VARIANT_BOOL* allowed) = 0;
    virtual HRESULT getSlotCompareText(LONG slot, T_IF_COMPARE_TEXT* compare) = 0;
    virtual HRESULT getModulErrorFlag(VARIANT_BOOL* error) = 0;
    virtual HRESULT getKPXStateFlag(VARIANT_BOOL* flag) = 0;
    // Child.
    virtual HRESULT openFunction() = 0;
    virtual HRESULT setChannelProtected(LONG channel, SHORT flag) = 0;
    // Parent.
    virtual HRESULT startCyclicRead() = 0;
    // key: the child DTM's system tag.
    virtual HRESULT addClient(BSTR* key) = 0;
    virtual HRESULT removeClient(BSTR* key) = 0;
    virtual HRESULT stopCyclicRead() = 0;
};
constexpr IID IID_IBRENK_PrivateOnlineAccess = IBRENK_PrivateOnlineAccess::iid;
