// Everything else the pages, frame controls and the other gateway DTM ask
// of a DTM: identity and about texts, comment, label print, status bar,
// data-set lock, documentation print, upload and download, help file and
// the I/O modules' signal lists. Methods of the other DTM's half answer
// E_NOTIMPL. Dispatch ids follow the slots, from 1.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/T_IF_HLL_DATA.h"
#include "platform/fdt/T_IF_PROPERTIES.h"

struct IBRENK_Properties : IDispatch {
    ZV7_INTERFACE(IBRENK_Properties, IDispatch, "D7FC6D5F-EB80-4719-8775-111D38F7A3E6")
    // The module's terminal diagram.
    virtual HRESULT getConnectionPicture(BSTR* path, VARIANT_BOOL* found) = 0;
    virtual HRESULT getAboutInfo(T_IF_ABOUT_INFO* about) = 0;
    // I/O module only.
    virtual HRESULT getIMRecord(T_IF_IM_INFORMATION* record, LONG* status) = 0;
    virtual HRESULT getComment(T_IF_COMMENT* comment) = 0;
    virtual HRESULT setComment(T_IF_COMMENT comment) = 0;
    // first -1 restarts at the central module.
    virtual HRESULT getModulLabel(VARIANT_BOOL first, T_IF_MODUL_LABEL* label, LONG* status) = 0;
    // Central module only.
    virtual HRESULT getLabelSettings(T_IF_LABEL_SETTINGS* settings) = 0;
    virtual HRESULT setLabelSettings(T_IF_LABEL_SETTINGS settings) = 0;
    virtual HRESULT getStatus(LONG functionId, T_IF_STATUS* status) = 0;
    // A text of the hardware database in the DTM's language.
    virtual HRESULT getText(LONG textId, T_IF_TEXT* text) = 0;
    virtual HRESULT getDeviceInfo(T_IF_DEVICE_INFO* info) = 0;
    virtual HRESULT lockDataSet(VARIANT_BOOL* locked) = 0;
    virtual HRESULT unlockDataSet(VARIANT_BOOL* unlocked) = 0;
    // I/O module only: found -1 while the row is a signal.
    virtual HRESULT getSignalListEntry(VARIANT_BOOL first, T_IF_SIGNAL_LIST_ENTRY* entry, VARIANT_BOOL* found) = 0;
    virtual HRESULT setSignalListEntry(T_IF_SIGNAL_LIST_ENTRY entry, VARIANT_BOOL* result) = 0;
    virtual HRESULT getModuleConfigBMCP(T_IF_BMCP_CONFIG* configuration) = 0;
    virtual HRESULT getSignalItem(BYTE first, T_IF_SIGNAL_ITEM* item) = 0;
    // documentId 1001 to 1009, or 5000 for the whole data set.
    virtual HRESULT invokeFunction(LONG documentId) = 0;
    // Central module only.
    virtual HRESULT requestUpload(VARIANT_BOOL* accepted) = 0;
    virtual HRESULT requestDownload(VARIANT_BOOL* accepted) = 0;
    virtual HRESULT getHelpFile(BSTR* path) = 0;
    virtual HRESULT isEthernet(VARIANT_BOOL* ethernet) = 0;
    // I/O module only.
    virtual HRESULT getRegisterCoilRanges(T_IF_REGISTER_COIL_RANGES* ranges) = 0;
    virtual HRESULT setRegisterCoilStart(LONG inputStart, LONG outputStart) = 0;
    // Central module only: slot 1 to 16.
    virtual HRESULT openSlotFunction(LONG slot) = 0;
    // Slot 0 the central module, 1 to 16 the I/O modules; status 4 above 16.
    virtual HRESULT getModulInfo(ULONG slot, T_IF_MODUL_INFO* info, LONG* status) = 0;
};
constexpr IID IID_IBRENK_Properties = IBRENK_Properties::iid;
