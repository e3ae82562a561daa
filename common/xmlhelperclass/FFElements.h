// Element records of the FF H1 communication document and of the FF H1
// management data in the DTM parameter document. The management tags
// without prefix belong to the management schema; the fftypes: elements
// give their unprefixed attributes the FF data-type namespace.
#pragma once

#include <string>

#include "common/xmlhelperclass/XmlContainerElement.h"
#include "common/xmlhelperclass/XmlElement.h"

// Namespace of the management elements, passed to XmlElement by the FFH1 templates and also
// written as the default xmlns by ListOfH1NmaVfdsElement. Namespaces are compared as exact text,
// so both uses must keep sharing this constant.
inline constexpr const wchar_t* kFFH1ManagementNamespace = L"x-schema:FdtFFH1ManagementSchema.xml";
// Serves twice: as the text declared for the fftypes prefix, and as the explicit namespace of
// unprefixed attributes. XML gives an unprefixed attribute no namespace, even on a prefixed
// element, so the FFTypes templates must name it.
inline constexpr const wchar_t* kFFDataTypesNamespace = L"x-schema:FdtFFDataTypesSchema.xml";

// The attribute name of the one-attribute management elements: the tag with
// a lower-case first letter (SlotTime gives slotTime).
std::wstring FFAttributeNameOf(const wchar_t* tag);

// An element that holds no attributes of its own and only gives the nested elements their place.
// Tag is a template argument, so each different tag makes a separate type, and a new container
// needs nothing but another alias.
template <XmlTagText Tag>
struct FFH1ContainerElement : XmlElement<0> {
    FFH1ContainerElement() : XmlElement<0>(Tag.value, kFFH1ManagementNamespace) { }
};

// One number whose attribute name comes from the tag: SlotTimeElement(8) gives the element
// SlotTime with slotTime set to 8. An element whose attribute is named otherwise cannot be an
// alias of this template.
template <XmlTagText Tag>
struct FFH1NumberElement : XmlElement<1> {
    explicit FFH1NumberElement(LONG value) : XmlElement<1>(Tag.value, kFFH1ManagementNamespace)
    {
        // The derived name is a temporary string whose c_str() pointer ends with this statement.
        // Naming and setting are chained so that both happen while it exists.
        attributes[0].Named(FFAttributeNameOf(Tag.value).c_str()).SetNumber(value);
    }
};

// Same naming rule as FFH1NumberElement, for values held in one byte. BYTE ends at 255, and the
// conversion to it drops the higher bits, so 256 passed from a wider type would arrive as 0.
template <XmlTagText Tag>
struct FFH1ByteElement : XmlElement<1> {
    explicit FFH1ByteElement(BYTE value) : XmlElement<1>(Tag.value, kFFH1ManagementNamespace)
    {
        // Stored through SetByte, so moving an alias between this template and FFH1NumberElement
        // changes the setter as well as the parameter type, while the attribute name stays the
        // same.
        attributes[0].Named(FFAttributeNameOf(Tag.value).c_str()).SetByte(value);
    }
};

// For values the caller has already put into text form, times and status arrays among them. The
// choice between text and number is made per alias: MaxTokenHoldTime is text, while
// DefTokenHoldTime is a LONG.
template <XmlTagText Tag>
struct FFH1TextElement : XmlElement<1> {
    explicit FFH1TextElement(LPCWSTR value) : XmlElement<1>(Tag.value, kFFH1ManagementNamespace)
    {
        // The text is handed on as given: no format or length is checked here, so the caller must
        // supply it in the form the document needs.
        attributes[0].Named(FFAttributeNameOf(Tag.value).c_str()).SetText(value);
    }
};

// Abort of the FF H1 communication document.
struct FFAbortElement : XmlElement<1> {
    // Written out because the tag would give the name abort, while the attribute is
    // fftypes:communicationReference. No namespace is passed for the element, unlike the
    // management elements.
    explicit FFAbortElement(LPCWSTR communicationReference);
};

using AddressAssignmentElement = FFH1ContainerElement<L"AddressAssignment">;
using DlmeBasicElement = FFH1ContainerElement<L"DlmeBasic">;
using DlmeBasicCharacteristicsElement = FFH1ContainerElement<L"DlmeBasicCharacteristics">;
using DlmeBasicInfoElement = FFH1ContainerElement<L"DlmeBasicInfo">;
using DlmeBridgeElement = FFH1ContainerElement<L"DlmeBridge">;
using DlmeConfiguredLinkSettingsElement = FFH1ContainerElement<L"DlmeConfiguredLinkSettings">;
using DlmeCurrentLinkSettingsElement = FFH1ContainerElement<L"DlmeCurrentLinkSettings">;
using DlmeLinkMasterElement = FFH1ContainerElement<L"DlmeLinkMaster">;
using DlmeLinkMasterInfoElement = FFH1ContainerElement<L"DlmeLinkMasterInfo">;
using DlmeLinkSettingsElement = FFH1ContainerElement<L"DlmeLinkSettings">;
using FbScheduleElement = FFH1ContainerElement<L"FbSchedule">;
using FbStartEntryElement = FFH1ContainerElement<L"FbStartEntry">;
using H1NmaVfdElement = FFH1ContainerElement<L"H1NmaVfd">;
using LinkScheduleListElement = FFH1ContainerElement<L"LinkScheduleList">;
using LinkScheduleListCharacteristicsElement = FFH1ContainerElement<L"LinkScheduleListCharacteristics">;
using ListCharacteristicsElement = FFH1ContainerElement<L"ListCharacteristics">;
using NMIBElement = FFH1ContainerElement<L"NMIB">;
using PlmeBasicElement = FFH1ContainerElement<L"PlmeBasic">;
using PlmeBasicCharacteristicsElement = FFH1ContainerElement<L"PlmeBasicCharacteristics">;
using PlmeBasicInfoElement = FFH1ContainerElement<L"PlmeBasicInfo">;
using SMIBElement = FFH1ContainerElement<L"SMIB">;
using ScheduleDescriptorElement = FFH1ContainerElement<L"ScheduleDescriptor">;
using SmAgentElement = FFH1ContainerElement<L"SmAgent">;
using StackCapabilitiesElement = FFH1ContainerElement<L"StackCapabilities">;
using StackMgmtElement = FFH1ContainerElement<L"StackMgmt">;
using SyncAndSchedulingElement = FFH1ContainerElement<L"SyncAndScheduling">;
using VcrListElement = FFH1ContainerElement<L"VcrList">;
using VcrStaticEntryElement = FFH1ContainerElement<L"VcrStaticEntry">;
using VfdRefEntryElement = FFH1ContainerElement<L"VfdRefEntry">;

using AgentFunctionsSupportedElement = FFH1NumberElement<L"AgentFunctionsSupported">;
using BootOperatFunctionalClassElement = FFH1NumberElement<L"BootOperatFunctionalClass">;
using ChannelStatisticsSupportedElement = FFH1NumberElement<L"ChannelStatisticsSupported">;
using DefMinTokenDelegTimeElement = FFH1NumberElement<L"DefMinTokenDelegTime">;
using DefTokenHoldTimeElement = FFH1NumberElement<L"DefTokenHoldTime">;
using DlDeviceConformanceElement = FFH1NumberElement<L"DlDeviceConformance">;
using DlOperatFunctionalClassElement = FFH1NumberElement<L"DlOperatFunctionalClass">;
using DlcepDeliveryFeaturesSupportedElement = FFH1NumberElement<L"DlcepDeliveryFeaturesSupported">;
using DlmeLinkMasterCapabilitiesElement = FFH1NumberElement<L"DlmeLinkMasterCapabilities">;
using FasArTypeAndRoleElement = FFH1NumberElement<L"FasArTypeAndRole">;
using FasArTypesAndRolesSupportedElement = FFH1NumberElement<L"FasArTypesAndRolesSupported">;
using FasDllConfiguredRemoteAddrElement = FFH1NumberElement<L"FasDllConfiguredRemoteAddr">;
using FasDllLocalAddrElement = FFH1NumberElement<L"FasDllLocalAddr">;
using FasDllMaxConfirmDelayOnConnectElement = FFH1NumberElement<L"FasDllMaxConfirmDelayOnConnect">;
using FasDllMaxConfirmDelayOnDataElement = FFH1NumberElement<L"FasDllMaxConfirmDelayOnData">;
using FasDllMaxDlsduSizeElement = FFH1NumberElement<L"FasDllMaxDlsduSize">;
using FasDllPublisherSynchronizingDlcepElement = FFH1NumberElement<L"FasDllPublisherSynchronizingDlcep">;
using FasDllPublisherTimeWindowSizeElement = FFH1NumberElement<L"FasDllPublisherTimeWindowSize">;
using FasDllSDAPElement = FFH1NumberElement<L"FasDllSDAP">;
using FasDllSubscriberSynchronizingDlcepElement = FFH1NumberElement<L"FasDllSubscriberSynchronizingDlcep">;
using FasDllSubscriberTimeWindowSizeElement = FFH1NumberElement<L"FasDllSubscriberTimeWindowSize">;
using FasDllTimelinessClassElement = FFH1NumberElement<L"FasDllTimelinessClass">;
using FirstUnconfiguredEntryElement = FFH1NumberElement<L"FirstUnconfiguredEntry">;
using FirstUnpolledNodeIdElement = FFH1NumberElement<L"FirstUnpolledNodeId">;
using FmsMaxOutstandingServicesCalledElement = FFH1NumberElement<L"FmsMaxOutstandingServicesCalled">;
using FmsMaxOutstandingServicesCallingElement = FFH1NumberElement<L"FmsMaxOutstandingServicesCalling">;
using FmsVfdIdElement = FFH1NumberElement<L"FmsVfdId">;
using InterfaceModeElement = FFH1NumberElement<L"InterfaceMode">;
using LasDatabaseStatusSpduDistributionPeriodElement = FFH1NumberElement<L"LasDatabaseStatusSpduDistributionPeriod">;
using LinkMaintTokHoldTimeElement = FFH1NumberElement<L"LinkMaintTokHoldTime">;
using ListControlElement = FFH1NumberElement<L"ListControl">;
using LocalTimeDiffElement = FFH1NumberElement<L"LocalTimeDiff">;
using LoopBackModeElement = FFH1NumberElement<L"LoopBackMode">;
using MaxDlcepAddressesSupportedElement = FFH1NumberElement<L"MaxDlcepAddressesSupported">;
using MaxDlsapAddressesSupportedElement = FFH1NumberElement<L"MaxDlsapAddressesSupported">;
using MaxEntriesElement = FFH1NumberElement<L"MaxEntries">;
using MaxInterChanSignalSkewElement = FFH1NumberElement<L"MaxInterChanSignalSkew">;
using MaxResponseDelayElement = FFH1NumberElement<L"MaxResponseDelay">;
using MaxSchedulingOverheadElement = FFH1NumberElement<L"MaxSchedulingOverhead">;
using MaximumInactivityToClaimLasDelayElement = FFH1NumberElement<L"MaximumInactivityToClaimLasDelay">;
using MediaTypeSelectedElement = FFH1NumberElement<L"MediaTypeSelected">;
using MinInterPduDelayElement = FFH1NumberElement<L"MinInterPduDelay">;
using NumConsecUnpolledNodeIdElement = FFH1NumberElement<L"NumConsecUnpolledNodeId">;
using NumCurrentlyConfiguredElement = FFH1NumberElement<L"NumCurrentlyConfigured">;
using NumOfChannelsElement = FFH1NumberElement<L"NumOfChannels">;
using NumOfSchedulesElement = FFH1NumberElement<L"NumOfSchedules">;
using NumOfStatisticsEntriesElement = FFH1NumberElement<L"NumOfStatisticsEntries">;
using NumOfSubSchedulesPerScheduleElement = FFH1NumberElement<L"NumOfSubSchedulesPerSchedule">;
using NumPermanentEntriesElement = FFH1NumberElement<L"NumPermanentEntries">;
using PerDlpduPhlOverheadElement = FFH1NumberElement<L"PerDlpduPhlOverhead">;
using PostTransGapExtensionElement = FFH1NumberElement<L"PostTransGapExtension">;
using PowerModeElement = FFH1NumberElement<L"PowerMode">;
using PreambleExtensionElement = FFH1NumberElement<L"PreambleExtension">;
using PreferredReceiveChannelElement = FFH1NumberElement<L"PreferredReceiveChannel">;
using PrimaryApplicationTimePublisherElement = FFH1NumberElement<L"PrimaryApplicationTimePublisher">;
using RcvEnabledElement = FFH1NumberElement<L"RcvEnabled">;
using ReceiveSelectElement = FFH1NumberElement<L"ReceiveSelect">;
using SlotTimeElement = FFH1NumberElement<L"SlotTime">;
using StatisticsSupportedElement = FFH1NumberElement<L"StatisticsSupported">;
using T1Element = FFH1NumberElement<L"T1">;
using T2Element = FFH1NumberElement<L"T2">;
using T3Element = FFH1NumberElement<L"T3">;
using TargetTokenRotTimeElement = FFH1NumberElement<L"TargetTokenRotTime">;
using ThisLinkElement = FFH1NumberElement<L"ThisLink">;
using ThisNodeElement = FFH1NumberElement<L"ThisNode">;
using TimeDistributionPeriodElement = FFH1NumberElement<L"TimeDistributionPeriod">;
using TimePublisherAddressElement = FFH1NumberElement<L"TimePublisherAddress">;
using TimeResolutionElement = FFH1NumberElement<L"TimeResolution">;
using TimeSyncClassElement = FFH1NumberElement<L"TimeSyncClass">;
using XmitEnabledElement = FFH1NumberElement<L"XmitEnabled">;

using BasicStatisticsSupportedFlagElement = FFH1ByteElement<L"BasicStatisticsSupportedFlag">;
using DynamicsSupportedFlagElement = FFH1ByteElement<L"DynamicsSupportedFlag">;
using FasDllResidualActivitySupportedElement = FFH1ByteElement<L"FasDllResidualActivitySupported">;
using PrimaryLinkMasterFlagElement = FFH1ByteElement<L"PrimaryLinkMasterFlag">;

using ActiveScheduleStartingTimeElement = FFH1TextElement<L"ActiveScheduleStartingTime">;
using ChannelStatesElement = FFH1TextElement<L"ChannelStates">;
using LiveListStatusArrayElement = FFH1TextElement<L"LiveListStatusArray">;
using MaxTokenHoldTimeElement = FFH1TextElement<L"MaxTokenHoldTime">;
using MediumAndDataRatesSupportedElement = FFH1TextElement<L"MediumAndDataRatesSupported">;
using TimeLastReceivedElement = FFH1TextElement<L"TimeLastReceived">;

// Not an FFH1NumberElement, since that would name the attribute activeScheduleOdIndex; this
// element uses fdt:index, as FbObjectIndexElement does.
struct ActiveScheduleOdIndexElement : XmlElement<1> {
    explicit ActiveScheduleOdIndexElement(LONG index);
};

// Two slots, the index in 0 and the write access in 1. The size given to XmlElement must match the
// slots the constructor sets.
struct FbObjectIndexElement : XmlElement<2> {
    // Both arguments are integers, so swapping them still compiles: the order is index, then write
    // access.
    FbObjectIndexElement(LONG index, BYTE writeAccess);
};

// Its first attribute follows the tag's naming rule, but the added fdt:writeAccess needs a second
// slot, so the name is written out in the constructor instead of derived.
struct ApplicationClockSyncIntervalElement : XmlElement<2> {
    ApplicationClockSyncIntervalElement(LONG applicationClockSyncInterval, BYTE writeAccess);
};

// Laid out like ApplicationClockSyncIntervalElement: startTimeOffset in slot 0, fdt:writeAccess in
// slot 1.
struct StartTimeOffsetElement : XmlElement<2> {
    StartTimeOffsetElement(LONG startTimeOffset, BYTE writeAccess);
};

// Carries the same fftypes:versionNumber as IecVersionElement, but with a write access beside it,
// which the one-attribute template cannot hold.
struct VersionElement : XmlElement<2> {
    VersionElement(LPCWSTR versionNumber, BYTE writeAccess);
};

// Management elements whose one attribute is a text of the FF data types.
template <XmlTagText Tag, XmlTagText Attribute>
struct FFH1TypedTextElement : XmlElement<1> {
    // Takes the attribute name from a second template argument because it does not follow from the
    // tag: IecVersion would give iecVersion, but the attribute is fftypes:versionNumber. Several
    // tags can share one attribute name this way.
    explicit FFH1TypedTextElement(LPCWSTR value) : XmlElement<1>(Tag.value, kFFH1ManagementNamespace)
    {
        attributes[0].Named(Attribute.value).SetText(value);
    }
};

using ActiveScheduleVersionElement = FFH1TypedTextElement<L"ActiveScheduleVersion", L"fftypes:versionNumber">;
using IecVersionElement = FFH1TypedTextElement<L"IecVersion", L"fftypes:versionNumber">;
using VersionOfNmSpecSupportedElement = FFH1TypedTextElement<L"VersionOfNmSpecSupported", L"fftypes:versionNumber">;
using FmsFeaturesSupportedElement = FFH1TypedTextElement<L"FmsFeaturesSupported", L"fftypes:fmsFeaturesSupported">;
using LinkScheduleActivationElement = FFH1TypedTextElement<L"LinkScheduleActivation", L"fftypes:scheduleActivation">;
using ScheduleDomainElement = FFH1TypedTextElement<L"ScheduleDomain", L"fftypes:domain">;

// Lists of the management data with their entry count.
template <XmlTagText Tag>
struct FFH1ListElement : XmlElement<1> {
    // The count comes from the caller and is not derived from the entries added later, so it has
    // to be kept equal to their number: a list of three entries is built with 3.
    explicit FFH1ListElement(LONG listCount) : XmlElement<1>(Tag.value, kFFH1ManagementNamespace)
    {
        attributes[0].Named(L"fftypes:listCount").SetNumber(listCount);
    }
};

using ListOfScheduleDescriptorsElement = FFH1ListElement<L"ListOfScheduleDescriptors">;
using ListOfScheduleDomainsElement = FFH1ListElement<L"ListOfScheduleDomains">;
using ListOfVcrStaticEntriesElement = FFH1ListElement<L"ListOfVcrStaticEntries">;
using VfdListElement = FFH1ListElement<L"VfdList">;

// Always one start entry.
struct ListOfFbStartEntriesElement : XmlElement<1> {
    // Takes no count, because the constructor writes fftypes:listCount as 1. A list of varying
    // length belongs to FFH1ListElement.
    ListOfFbStartEntriesElement();
};

// The list that opens the management data: it declares the namespaces of
// the management schema itself, written as attributes.
struct ListOfH1NmaVfdsElement : XmlElement<4> {
    // Four slots: the three namespace declarations in 0 to 2 and the entry count in 3. An argument
    // of 2 affects slot 3 alone, as a fftypes:listCount of 2; the declarations are the same for
    // each list.
    explicit ListOfH1NmaVfdsElement(LONG listCount);
};

// fftypes: elements: their unprefixed attributes carry the FF data-type
// namespace.
template <XmlTagText Tag, XmlTagText Attribute>
struct FFTypesTextElement : XmlElement<1> {
    // The opposite split from the management templates: the element goes without a namespace
    // argument, its prefix standing in the tag, and the namespace is given to the attribute.
    explicit FFTypesTextElement(LPCWSTR value) : XmlElement<1>(Tag.value)
    {
        // DeviceIdElement, for example, yields fftypes:DeviceId with a devID attribute in the FF
        // data-type namespace. Leaving the second argument out would no longer state that
        // namespace.
        attributes[0].Named(Attribute.value, kFFDataTypesNamespace).SetText(value);
    }
};

// Number form of FFTypesTextElement. The attribute is spelled out since it cannot be derived from
// the tag: MacrocycleDuration goes with macroCycleDuration, with a capital C.
template <XmlTagText Tag, XmlTagText Attribute>
struct FFTypesNumberElement : XmlElement<1> {
    explicit FFTypesNumberElement(LONG value) : XmlElement<1>(Tag.value)
    {
        attributes[0].Named(Attribute.value, kFFDataTypesNamespace).SetNumber(value);
    }
};

using CurrentTimeElement = FFTypesTextElement<L"fftypes:CurrentTime", L"timeValue">;
using DeviceIdElement = FFTypesTextElement<L"fftypes:DeviceId", L"devID">;
using MacrocycleDurationElement = FFTypesNumberElement<L"fftypes:MacrocycleDuration", L"macroCycleDuration">;
using OperationalPowerupElement = FFTypesNumberElement<L"fftypes:OperationalPowerup", L"operationalPowerup">;
using SmSupportElement = FFTypesTextElement<L"fftypes:SmSupport", L"smSupport">;
using VfdRefElement = FFTypesNumberElement<L"fftypes:VfdRef", L"vfdRef">;
using VfdTagElement = FFTypesTextElement<L"fftypes:VfdTag", L"vfdTag">;

// The physical device tag: its attribute is the prefixed fdt:tag.
struct PdTagElement : XmlElement<1> {
    // Kept apart from FFTypesTextElement because that template would put the attribute into the FF
    // data-type namespace, whereas fdt:tag belongs to the namespace of its own prefix.
    explicit PdTagElement(LPCWSTR tag);
};
