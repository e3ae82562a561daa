// Element records of the DTM information, parameter, initialisation, system
// tag, device status and online compare documents.
#pragma once

#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "common/xmlhelperclass/T_XmlList.h"
#include "common/xmlhelperclass/XmlContainerElement.h"
#include "common/xmlhelperclass/XmlElement.h"

using DtmInfoElement = XmlContainerElement<L"DtmInfo">;
using DtmDeviceTypesElement = XmlContainerElement<L"DtmDeviceTypes">;
using BusInformationElement = XmlContainerElement<L"BusInformation">;
using ExportedVariablesElement = XmlContainerElement<L"ExportedVariables">;
using InternalTopologyElement = XmlContainerElement<L"InternalTopology">;
using InternalChannelElement = XmlContainerElement<L"InternalChannel">;
using UserDefinedBusElement = XmlContainerElement<L"UserDefinedBus">;
using FrameVersionElement = XmlContainerElement<L"FrameVersion">;
using ParentVersionElement = XmlContainerElement<L"ParentVersion">;

// The FDT version 1.2 of the DTM information and the connect response;
// with fdtVersion 2 the release "1" is written as well.
struct FDTVersionElement : XmlElement<3> {
    explicit FDTVersionElement(LONG fdtVersion);
};

// The same version in the DTM environment document, under its prefix.
struct EnvironmentFDTVersionElement : XmlElement<3> {
    explicit EnvironmentFDTVersionElement(LONG fdtVersion);
};

// Attributes of the root of the DTM parameter document, set by updating it.
struct FDTElement : XmlElement<2> {
    FDTElement(LONG storageState, LONG dataSetState);
    // 0 "persistent"; any other number "transient".
    static CComBSTR StorageStateText(LONG storageState);
    // 0 "default", 1 "validModified", 2 "invalidModified", 3 "allDataLoaded";
    // any other number "default".
    static CComBSTR DataSetStateText(LONG dataSetState);
};

struct DtmDeviceElement : XmlElement<1> {
    explicit DtmDeviceElement(LPCWSTR tag = L"");
    CComBSTR GetTag() const;
};

struct MasterSlaveBusElement : XmlElement<2> {
    MasterSlaveBusElement(BYTE busAddress = 0, LPCWSTR busMasterConfigurationPart = L"");
    BYTE GetBusAddress() const;
    void SetBusAddress(BYTE busAddress);
    void ConvertReadValues();
};

struct SlaveAddressElement : XmlElement<1> {
    explicit SlaveAddressElement(BYTE slaveAddress = 0);
    BYTE GetSlaveAddress() const;
    void SetSlaveAddress(BYTE slaveAddress);
    void ConvertReadValues();
};

struct ModuleElement : XmlElement<1> {
    explicit ModuleElement(LONG moduleId = 0);
};

struct DTMDeviceTypeElement : XmlElement<1> {
    explicit DTMDeviceTypeElement(LONG subDeviceType = 0);
    void ConvertReadValues();
};

// Read only: a missing systemTag leaves the empty text.
struct DtmSystemTagElement : XmlElement<1> {
    DtmSystemTagElement();
    CComBSTR GetSystemTag() const;
};

struct DtmPrimaryParentSystemTagElement : XmlElement<1> {
    DtmPrimaryParentSystemTagElement();
    CComBSTR GetSystemTag() const;
    void ConvertReadValues() { }
};

struct DtmDeviceStatusElement : XmlElement<1> {
    explicit DtmDeviceStatusElement(LONG statusFlag);
    // 0 "ok", 1 "warning", 2 "error", 3 "invalid"; any other number empty.
    static CComBSTR StatusFlagText(LONG statusFlag);
};

struct CompareResultElement : XmlElement<1> {
    explicit CompareResultElement(LONG statusFlag);
    // 0 "equal", 1 "notEqual"; any other number empty.
    static CComBSTR StatusFlagText(LONG statusFlag);
};

// One internal channel of the DTM's internal topology: not an element
// record but the records that describe it.
struct XmlInternalChannel {
    ModuleElement module;
    VersionInformationElement versionInformation;
    T_XmlList<ChannelReferenceElement> channelReferences;
};
