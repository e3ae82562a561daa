// The document object through which a DTM builds, validates and reads every
// FDT document it exchanges with the frame, its parent and its children.
// One XML document, whose schema cache holds the FDT schemas of the frame's
// schema folder, is prepared anew for the kind of document each call
// handles. Every call runs under the object's lock, so one object serves
// any number of threads, one call at a time.
//
// Builders (Create...) hand out the built text also when it does not
// validate, but give true only for a valid document; readers (Read...)
// fill the records they are given; classifiers (Parse...) tell which
// answer a received document holds.
#pragma once

#include <initializer_list>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/IAuditTrailDocuments.h"
#include "common/xmlhelperclass/CPQXmlMsg.h"
#include "common/xmlhelperclass/FdtDocumentKind.h"
#include "common/xmlhelperclass/FdtElements.h"
// Records of the documents of the DTM itself (section at the end of the class).
#include "common/xmlhelperclass/T_DEVICE_TYPE_INFO.h"
#include "common/xmlhelperclass/T_SCAN_MODULE_INFO.h"
#include "common/xmlhelperclass/T_VERSION_INFO.h"
#include "common/xmlhelperclass/XmlLists.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class CXmlNode;
class XMLDoc;

// Which answer a DP-V1 classifier found in a document.
enum E_DPV1_ANSWER_KIND : LONG {
    DPV1_ANSWER_CONNECT_RESPONSE = 0,
    DPV1_ANSWER_DISCONNECT_RESPONSE = 1,
    DPV1_ANSWER_READ_RESPONSE = 2,
    DPV1_ANSWER_WRITE_RESPONSE = 3,
    DPV1_ANSWER_COMMUNICATION_ERROR = 4,
    DPV1_ANSWER_NONE = 5
};

// The communication kinds of the common builders and readers.
enum E_FDT_COMMUNICATION_KIND : LONG {
    FDT_COMMUNICATION_HART = 0,
    FDT_COMMUNICATION_PROFIBUS_DPV1 = 1,
    FDT_COMMUNICATION_FF_H1 = 2
};

// The audit trail of the core services builds its documents through this
// object, the DTM's one document object.
class FDTXMLMsg : public CPQXmlMsg, public IAuditTrailDocuments {
public:
    // The sub-folder of the schema folder with the two PROFIBUS
    // identification schemas.
    static constexpr LPCWSTR ProfibusIdentSubFolder = L"3B0709A4-037D-4d97-AA7F-29145B95CEC2\\";
    // How many schemas a complete schema folder gives the cache.
    static constexpr int SchemaCount = 32;

    // Loads the schemas of the folder. Throws ERR_INSTALL_PATH for an empty
    // or missing folder, and the document layer's error when the document
    // cannot be made or one of the first 23 schemas (the communication,
    // information, parameter and user documents) cannot be added. The later
    // ones are optional: a missing one ends their loading there (the two
    // identification schemas are skipped on their own), and the object then
    // reports SchemasLoaded() false.
    explicit FDTXMLMsg(CComBSTR schemaFolder);
    ~FDTXMLMsg() override;

    // How one deliverable's document object differs from the DTMs' one,
    // which the defaults describe.
    struct Options {
        // The two PROFIBUS identification schemas join the cache; without
        // them both identification builders answer false.
        bool identificationSchemas = true;
        // Whether all optional schemas were loaded is told once through the
        // module's logger.
        bool reportOptionalSchemas = false;
        // The readers of received communication documents and the adder to
        // a connect response go on only with a valid document.
        bool validateReceivedDocuments = false;
        // The constructing thread joins the multithreaded apartment when it
        // has none yet; a thread in a single-threaded apartment stays there.
        bool joinMultithreadedApartment = false;
    };
    // The document object of the child-DTM address control.
    static Options AddressControlOptions();
    FDTXMLMsg(CComBSTR schemaFolder, const Options& options);

    FDTXMLMsg(const FDTXMLMsg&) = delete;
    FDTXMLMsg& operator=(const FDTXMLMsg&) = delete;

    // True when all optional schemas were loaded; the PROFIBUS
    // identification documents are built only then.
    bool SchemasLoaded() const { return m_schemasLoaded; }
    // Whether the cache holds the schema of that namespace, and how many
    // schemas it holds.
    bool HasSchema(const wchar_t* namespaceURI) const;
    int LoadedSchemaCount() const;

    // The error number as an answer's errorCode text: its three low-order
    // bytes as six lower-case hexadecimal digits, most significant first
    // (171 gives "0000ab"). HexTextToNumber reads it back.
    static CComBSTR FormatErrorCode(ULONG errorNumber);

    // --- Common builders and readers of communication documents ---

    // A communication document (kind HART, DP-V1 or FF H1) holding the
    // record's element under its root.
    bool BuildCommunicationDocument(XmlElementView element, CComBSTR& xmlText, LONG communicationKind);
    // A DP-V1 document holding the element with the data record inside it.
    bool BuildCommunicationDocumentWithData(XmlElementView element, XmlElementView data, CComBSTR& xmlText);
    // The first element of the record's tag of a DP-V1 (kind 1) or HART
    // (any other kind) document, read without validation unless the options
    // ask for it (as do the other readers of received documents named there).
    bool ReadCommunicationElement(CComBSTR xmlText, XmlElementView element, LONG communicationKind);
    // As ReadCommunicationElement, then the element's child of the data
    // record's tag; true only when both were found.
    bool ReadCommunicationElementWithData(CComBSTR xmlText, XmlElementView element, XmlElementView data,
                                          LONG communicationKind);
    // The network address at the XPath of a DP-V1 document, api and scl as
    // bytes.
    bool ReadNetworkAddress(CComBSTR xmlText, CComBSTR xpath, NetworkAddressElement& address);
    // Adds the container with the network address inside it to the
    // ConnectResponse of the DP-V1 document text and hands the new document
    // out in its place. False for an empty text or one without a
    // ConnectResponse, the text left as it was.
    bool AddToConnectResponse(XmlElementView container, NetworkAddressElement address, CComBSTR& xmlText);

    // --- PROFIBUS DP-V1 communication ---

    bool CreateConnectRequest(BYTE api, BYTE busAddress, CComBSTR& xmlText);
    bool CreateConnectRequestWithAddress(BYTE api, BYTE busAddress, BYTE addressApi, BYTE scl,
                                         CComBSTR networkMACAddress, CComBSTR& xmlText);
    bool CreateConnectResponse(BYTE api, BYTE busAddress, CComBSTR communicationReference, ULONG errorNumber,
                               CComBSTR& xmlText);
    // Add destNetworkAddress or srcNetworkAddress to a ConnectResponse
    // document (dest first when both are added).
    bool AddDestNetworkAddress(NetworkAddressElement address, CComBSTR& xmlText);
    bool AddSrcNetworkAddress(NetworkAddressElement address, CComBSTR& xmlText);
    bool CreateDisconnectRequest(BYTE api, BYTE busAddress, CComBSTR communicationReference, CComBSTR& xmlText);
    bool CreateDisconnectResponse(BYTE api, BYTE busAddress, CComBSTR communicationReference, ULONG errorNumber,
                                  CComBSTR& xmlText);
    bool CreateReadRequest(BYTE slot, BYTE index, CComBSTR communicationReference, CComBSTR& xmlText);
    // The data text is written unchanged, also when it is empty.
    bool CreateReadResponse(BYTE slot, BYTE index, CComBSTR communicationReference, ULONG errorNumber, CComBSTR data,
                            CComBSTR& xmlText);
    bool CreateWriteRequest(BYTE slot, BYTE index, CComBSTR communicationReference, CComBSTR data, CComBSTR& xmlText);
    bool CreateWriteResponse(BYTE slot, BYTE index, CComBSTR communicationReference, ULONG errorNumber,
                             CComBSTR& xmlText);
    bool CreateAbort(CComBSTR communicationReference, CComBSTR& xmlText);
    // errorKind: 0 "abort" .. 9 "notSupportedFeature".
    bool CreateCommunicationError(LONG errorKind, CComBSTR tag, ULONG errorNumber, CComBSTR descriptor,
                                  CComBSTR& xmlText);

    // Readers of received DP-V1 documents (no validation: a well-formed
    // document with the element is read even where the schema would refuse
    // it). The leading bytes are converted to VT_UI1.
    bool ReadConnectRequest(CComBSTR xmlText, ConnectRequestElement& request);
    bool ReadConnectResponse(CComBSTR xmlText, ConnectResponseElement& response);
    bool ReadDisconnectRequest(CComBSTR xmlText, DisconnectRequestElement& request);
    bool ReadDisconnectResponse(CComBSTR xmlText, DisconnectResponseElement& response);
    bool ReadReadRequest(CComBSTR xmlText, ReadRequestElement& request);
    bool ReadReadResponse(CComBSTR xmlText, ReadResponseElement& response, CommunicationDataElement& data);
    bool ReadWriteRequest(CComBSTR xmlText, WriteRequestElement& request, CommunicationDataElement& data);
    bool ReadWriteResponse(CComBSTR xmlText, WriteResponseElement& response);
    bool ReadAbort(CComBSTR xmlText, AbortElement& abort);
    bool ReadCommunicationError(CComBSTR xmlText, CommunicationErrorElement& error);
    // The first fdt:CommunicationError of a document of any kind.
    bool ReadGenericCommunicationError(CComBSTR xmlText, CommunicationErrorElement& error);
    bool ReadDestNetworkAddress(CComBSTR xmlText, NetworkAddressElement& address);
    bool ReadSrcNetworkAddress(CComBSTR xmlText, NetworkAddressElement& address);

    // Classifiers: the first reader that succeeds decides (a response before
    // an error); kind DPV1_ANSWER_NONE and false when none does.
    bool ParseConnectResponse(CComBSTR xmlText, LONG& kind, ConnectResponseElement& response,
                              CommunicationErrorElement& error);
    bool ParseDisconnectResponse(CComBSTR xmlText, LONG& kind, DisconnectResponseElement& response,
                                 CommunicationErrorElement& error);
    bool ParseTransactionResponse(CComBSTR xmlText, LONG& kind, ReadResponseElement& readResponse,
                                  CommunicationDataElement& data, WriteResponseElement& writeResponse,
                                  CommunicationErrorElement& error);

    // --- HART communication ---

    bool CreateHartConnectRequest(CComBSTR tag, BYTE shortAddress, CComBSTR& xmlText);
    // ConnectResponse with LongAddress, then ShortAddress.
    bool CreateHartDocumentFromElements(HartConnectResponseElement response, ShortAddressElement shortAddress,
                                        LongAddressElement longAddress, CComBSTR& xmlText);
    bool CreateHartDisconnectRequest(CComBSTR communicationReference, CComBSTR& xmlText);
    bool CreateHartDisconnectResponse(CComBSTR communicationReference, CComBSTR& xmlText);
    // fdt:CommunicationData only when the data text is not empty.
    bool CreateHartDataExchangeRequest(CComBSTR communicationReference, BYTE commandNumber, CComBSTR data,
                                       CComBSTR& xmlText);
    // Status carries CommandResponse when the flag is non-zero, otherwise
    // CommunicationStatus, with the response byte.
    bool CreateHartDataExchangeResponse(BYTE commandNumber, CComBSTR communicationReference, CComBSTR data,
                                        BYTE deviceStatus, LONG commandResponseFlag, BYTE responseByte,
                                        CComBSTR& xmlText);
    bool CreateHartAbort(CComBSTR communicationReference, CComBSTR& xmlText);
    // errorCode and descriptor stay empty.
    bool CreateHartCommunicationError(LONG errorKind, CComBSTR tag, CComBSTR& xmlText);
    bool CreateHartCommunicationErrorDocument(CommunicationErrorElement error, CComBSTR& xmlText);

    bool ReadHartConnectRequest(CComBSTR xmlText, HartConnectRequestElement& request,
                                ShortAddressElement& shortAddress);
    bool ReadHartConnectResponse(CComBSTR xmlText, HartConnectResponseElement& response,
                                 LongAddressElement& longAddress);
    bool ReadHartDisconnectRequest(CComBSTR xmlText, CComBSTR& communicationReference);
    bool ReadHartDisconnectResponse(CComBSTR xmlText, CComBSTR& communicationReference);
    bool ReadHartDataExchangeRequest(CComBSTR xmlText, DataExchangeRequestElement& request,
                                     CommunicationDataElement& data);
    // The response byte comes from CommunicationStatus when the document has
    // one, else from CommandResponse; it is left alone when it has neither.
    bool ReadHartDataExchangeResponse(CComBSTR xmlText, LONG& commandNumber, CommunicationDataElement& data,
                                      LONG& deviceStatus, LONG& responseByte);
    bool ReadHartAbort(CComBSTR xmlText, AbortElement& abort);

private:
    // The steps every document operation is made of; callers hold m_lock.

    // Sets the kind's XPath prefixes and makes its schema the current one.
    void PrepareFor(E_FDT_DOCUMENT_KIND kind);
    // Prepares the kind and loads its empty document; false when it does
    // not load.
    bool LoadEmptyDocument(E_FDT_DOCUMENT_KIND kind);
    // Prepares the kind and loads the text, with or without validation. The
    // text this object has just handed out, valid and of that kind, is not
    // parsed again: the tree it was written from is still loaded.
    bool LoadDocument(E_FDT_DOCUMENT_KIND kind, const CComBSTR& xmlText, bool validate);
    // Appends the record's element under the one node of the parent XPath
    // and hands out the XPath of the new node.
    bool CreateElement(const CComBSTR& parentXPath, XmlElementView element, CComBSTR& newXPath);
    // Appends below a node this document holds; created (may be null)
    // receives the new element.
    bool CreateElementBelow(const CXmlNode& parent, XmlElementView element, CXmlNode* created = nullptr);
    // The same from a record that stays as it is.
    template <std::size_t N>
    bool CreateRecordBelow(const CXmlNode& parent, const XmlElement<N>& element, CXmlNode* created = nullptr)
    {
        return CreateRecordBelow(parent, element.header, element.Used(), created);
    }
    bool CreateRecordBelow(const CXmlNode& parent, const XmlElementHeader& header, std::span<const XmlAttribute> used,
                           CXmlNode* created);
    // Loads the kind's empty document and creates the elements, each inside
    // the one before it (the first under the root), then hands it out.
    bool BuildNestedDocument(E_FDT_DOCUMENT_KIND kind, std::initializer_list<XmlElementView> elements,
                             CComBSTR& xmlText);
    // The HART data exchange element under the root of the empty HART
    // document, with the data inside it when there is data.
    bool CreateHartExchange(XmlElementView exchange, const CComBSTR& data, CComBSTR& exchangeXPath);
    // Empties the out-text and hands the document text out; true only when
    // the document is valid (and its kind's schema is in the cache).
    bool HandOutDocument(CComBSTR& xmlText);
    // Fills the record from the first node the XPath selects.
    bool ReadElement(const CComBSTR& xpath, XmlElementView element);
    // "//" + the record's tag, with "def:" before an unprefixed tag.
    static CComBSTR SearchPath(const XmlElementView& element);
    // The path of the node's child with the record's tag.
    static CComBSTR ChildPath(const CComBSTR& parentXPath, const XmlElementView& element);

    // The root under which a build creates its first element.
    static constexpr LPCWSTR RootXPath = L"/def:FDT";

    // Adds the named schema from the folder (or its identification
    // sub-folder) to the cache; throws when it cannot be added.
    void AddSchema(LPCWSTR schemaName, bool inIdentSubFolder = false);
    // The optional schemas; sets m_schemasLoaded when all of them loaded.
    void LoadOptionalSchemas();

    std::unique_ptr<XMLDoc> m_document;
    CCriticalSection m_lock;
    Options m_options;
    bool m_schemasLoaded = false;
    E_FDT_DOCUMENT_KIND m_currentKind = FDT_KIND_PROFIBUS_DPV1_COMMUNICATION;
    // Whether the document was prepared for m_currentKind (nothing else
    // changes its schema or XPath prefixes).
    bool m_kindPrepared = false;
    std::set<std::wstring> m_loadedSchemas;
    // Whether the last text handed out (the document's lastXML) was valid,
    // its kind and the tree's revision then.
    struct HandedOut {
        E_FDT_DOCUMENT_KIND kind = FDT_KIND_PROFIBUS_DPV1_COMMUNICATION;
        unsigned long revision = 0;
        bool valid = false;
    };
    HandedOut m_handedOut;

public:
    // ===================================================================
    // Documents of the DTM itself, its functions, its users and its
    // channels (FDTXMLMsg_*.cpp files). Kept apart from the communication
    // documents above.
    // ===================================================================

    // --- DTM initialisation, online compare and device status ---

    // The subDeviceType of the init document's fdt:DtmDeviceType, as VT_UI4.
    bool ReadInitDeviceType(CComBSTR xmlText, DTMDeviceTypeElement& deviceType);
    // The first element of the record's tag of a validated information or
    // parameter document; the values stay texts.
    bool ReadInformationElement(CComBSTR xmlText, XmlElementView element);
    bool ReadParameterElement(CComBSTR xmlText, XmlElementView element);
    // CompareResult (or DtmDeviceStatus) with one fdt:StatusInformation
    // holding the entries; none for an empty list.
    bool CreateOnlineCompare(CompareResultElement result, XmlEnumeratorEntryList entries, CComBSTR& xmlText);
    bool CreateOnlineCompareError(CommunicationErrorElement error, CComBSTR& xmlText);
    // status: 0 "ok", 1 "warning", 2 "error", 3 "invalid".
    bool CreateDeviceStatus(LONG status, XmlEnumeratorEntryList entries, CComBSTR& xmlText);

    // --- Device types and bus categories of a document under construction ---

    // The XML document is this object's own, holding the document being
    // built; the parent XPath selects one node of it.
    bool AddBusCategories(XMLDoc& xmlDoc, CComBSTR parentXPath, LONG requiredProtocol, LONG supportedProtocol);
    // A protocol outside the table (0 none, 1 DP/V1, 2 HART, 3 station bus,
    // 4 DP/V0, 5 FF H1) writes nothing and gives true.
    bool AddBusCategory(XMLDoc& xmlDoc, CComBSTR parentXPath, LONG protocol, LONG supported);
    bool AddDtmDeviceType(XMLDoc& xmlDoc, CComBSTR parentXPath, T_DEVICE_TYPE_INFO deviceType);
    // The XPath of the fdt:VersionInformation of the device type with these
    // ids (empty ones are no criterion); always true.
    static bool ReadDeviceTypeId(CComBSTR deviceTypeId, CComBSTR manufacturerId, CComBSTR subDeviceType,
                                 CComBSTR& xpath);

    // --- DTM information, protocols and parameters ---

    // fdtVersion 2 writes the release as well; the DTMs pass 1.
    bool CreateDtmInformation(T_VERSION_INFO version, XmlDeviceTypeList deviceTypes, LONG fdtVersion,
                              CComBSTR& xmlText);
    bool AddInformationDeviceIcon(CComBSTR iconPath, CComBSTR& xmlText);
    bool CreateProtocols(LONG requiredProtocol, LONG supportedProtocol, CComBSTR& xmlText);
    bool CreateDtmParameter(CComBSTR tag, T_DEVICE_TYPE_INFO deviceType, LONG storageState, LONG dataSetState,
                            CComBSTR& xmlText);
    // The adders below change the validated parameter document in place;
    // on false the text is left as it was unless the changed document no
    // longer validates.
    bool AddChannelReference(CComBSTR channelId, CComBSTR& xmlText);
    bool AddParameterDeviceIcon(CComBSTR iconPath, CComBSTR& xmlText);
    // False, the text unchanged, when the document has exported variables.
    bool AddExportedVariables(CComBSTR groupName, XmlNameValueList variables, CComBSTR& xmlText);
    // The variables of the first group of that name, in document order,
    // with their displayed texts; those without one are left out. True when
    // at least one was read.
    bool ReadDtmVariables(CComBSTR xmlText, CComBSTR groupName, XmlNameValueList& variables);
    bool AddMasterSlaveBus(BYTE busAddress, CComBSTR busMasterConfigurationPart, CComBSTR& xmlText);
    bool AddSlaveAddress(BYTE slaveAddress, CComBSTR& xmlText);
    // Changes the bus address of MasterSlaveBus, or else of SlaveAddress.
    bool SetBusAddress(BYTE busAddress, CComBSTR& xmlText);
    // True when the address or the device tag was read; found tells
    // whether the address was.
    bool ReadBusAddress(CComBSTR xmlText, BYTE& busAddress, CComBSTR& tag, bool& found);
    bool AddInternalTopology(const XmlInternalChannelList& channels, CComBSTR& xmlText);
    bool CopyInternalTopology(CComBSTR sourceXmlText, CComBSTR& xmlText);

    // --- FF H1 management data in the parameter document ---

    bool AddFFH1Management(CComBSTR deviceId, CComBSTR pdTag, LONG link, LONG nodeAddress, CComBSTR& xmlText);
    bool ReadFFH1Addresses(CComBSTR xmlText, CComBSTR& deviceId, CComBSTR& pdTag, ULONG& link, ULONG& nodeAddress);
    bool SetFFH1ThisNode(BYTE nodeAddress, CComBSTR& xmlText);

    // --- Documentation, functions, system tags and topology scans ---

    bool CreateDocumentation(CComBSTR name, VersionInformationElement version, XmlDocumentVariableList variables,
                             XmlGraphicReferenceList pictures, CComBSTR& xmlText);
    bool CreateBasicChannel(FDTBasicChannel channel, VersionInformationElement version, CComBSTR& xmlText);
    bool ReadBasicChannel(CComBSTR xmlText, FDTBasicChannel& channel);
    // An empty text starts the document with its Functions element (the
    // Functions texts are used only then); each call appends one Function.
    bool CreateFunctions(CComBSTR functionsLabel, CComBSTR functionsName, CComBSTR functionsHelp, CComBSTR label,
                         CComBSTR name, CComBSTR help, BYTE hasGUI, LONG functionId, BYTE toggle, BYTE checked,
                         BYTE enabled, BYTE hidden, BYTE separator, BYTE resizable, BYTE printable, CComBSTR& xmlText);
    bool AddDocumentFunction(CComBSTR label, CComBSTR help, CComBSTR path, CComBSTR mimeType, CComBSTR& xmlText);
    bool AddStandardFunction(CComBSTR name, CComBSTR help, LONG functionId, CComBSTR applicationId, BYTE toggle,
                             BYTE checked, BYTE enabled, BYTE hidden, BYTE separator, BYTE printable, BYTE resizable,
                             CComBSTR& xmlText);
    bool CreateFunctionCall(LONG functionId, CComBSTR& xmlText);
    // The function id as VT_I4.
    bool ReadFunctionCall(CComBSTR xmlText, FDTFunctionCall& call);
    // mode 0 reads the document's system tags and gives the first, mode 1
    // the next of those read at the last mode 0. The tags are kept in this
    // object between the calls: one walk at a time per object.
    bool ReadSystemTagList(CComBSTR xmlText, int mode, CComBSTR& systemTag);
    bool ReadPrimaryParentSystemTag(CComBSTR xmlText, CComBSTR& systemTag);
    // The primary parent, else the first system tag (a mode-0 walk).
    bool ReadParentSystemTag(CComBSTR xmlText, CComBSTR& systemTag);
    bool CreateTopologyScan(CComBSTR& xmlText);
    bool AddTopologyScanHartDevice(HartDeviceElement device, CComBSTR& xmlText);
    bool AddTopologyScanDevice(XmlElement<2> device, CComBSTR& xmlText);
    bool AddTopologyScanElement(XmlElementView device, CComBSTR& xmlText);
    // The error code of the first DP-V1 answer found: ConnectResponse,
    // ReadResponse, WriteResponse, DisconnectResponse, fdt:CommunicationError.
    bool ReadResponseErrorCode(CComBSTR xmlText, ULONG& errorCode);
    // One answer's errorCode read as hexadecimal; the number is left alone
    // when the element is missing.
    bool ReadCommunicationErrorCode(CComBSTR xmlText, CommunicationErrorElement& error, ULONG& errorCode);
    bool ReadConnectResponseErrorCode(CComBSTR xmlText, ConnectResponseElement& response, ULONG& errorCode);
    bool ReadDisconnectResponseErrorCode(CComBSTR xmlText, DisconnectResponseElement& response, ULONG& errorCode);
    bool ReadReadResponseErrorCode(CComBSTR xmlText, ReadResponseElement& response, ULONG& errorCode);
    bool ReadWriteResponseErrorCode(CComBSTR xmlText, WriteResponseElement& response, ULONG& errorCode);

    // --- User information, user messages and other small documents ---

    bool ReadUserInformation(CComBSTR xmlText, FDTUserInformation& userInformation);
    // The message carries "buttonYes" and "ok" as its result until the
    // frame answers.
    bool CreateUserMessage(LONG messageType, LONG messageButtons, LONG defaultButton, CComBSTR title, CComBSTR text,
                           CComBSTR& xmlText);
    // The button and status of the frame's answer; a missing or unknown
    // text gives 0, never "Yes" or "ok".
    bool ReadUserMessage(CComBSTR xmlText, int* resultButton, int* resultStatus);
    // The fdt:DtmDeviceType of a type request (short or full prefixes) or
    // of an information document; manufacturerId and deviceTypeId as VT_UI4.
    bool ReadTypeRequest(CComBSTR xmlText, FullDtmDeviceTypeElement& deviceType);
    bool ReadTypeRequestDeviceType(CComBSTR xmlText, FullDtmDeviceTypeElement& deviceType);
    bool ReadInformationDeviceType(CComBSTR xmlText, FullDtmDeviceTypeElement& deviceType);
    // 2 for FDT 1.2 release 1, 1 for a version without a release of 1.
    bool ReadFrameVersion(CComBSTR xmlText, int* version);
    bool ReadParentVersion(CComBSTR xmlText, int* version);
    bool ReadSystemGuiLabel(CComBSTR xmlText, XmlElementView label);
    // The device whose first attribute, busAddress, has that value; its
    // first value as VT_UI1, its second as VT_UI4.
    bool ReadTopologyScanDevice(CComBSTR xmlText, BYTE busAddress, XmlElementView device);
    // Walks of a document's entries (mode 0 first, 1 next), kept in this
    // object between the calls: one walk at a time per object.
    bool ReadInfoList(CComBSTR xmlText, int mode, CComBSTR deviceTypeId, CComBSTR manufacturerId,
                      CComBSTR subDeviceType, CComBSTR& name, CComBSTR& vendor, CComBSTR& version);
    bool ReadChannelReference(CComBSTR xmlText, int mode, CComBSTR& idref);

    // --- PROFIBUS channel parameters and identifications ---

    bool CreateProfibusChannel(FDTChannelElement& channel, FDTChannelTypeElement& channelType,
                               VersionInformationElement& version, DpAddressElement& address, CComBSTR& xmlText);
    bool AddChannelAlarms(AlarmElement alarm, StaticValueElement staticValue, CComBSTR& xmlText);
    // One range per document: a second one gives false.
    bool AddChannelRanges(NumberDataElement lowerValue, NumberDataElement upperValue, CComBSTR& xmlText);
    bool ReadProfibusChannel(CComBSTR xmlText, FDTChannelElement& channel);
    // kind 1 DP (ident number as hexadecimal text), 0 I&M (all fields).
    bool CreateProfibusDeviceTypeIdent(LONG kind, CComBSTR protocolId, XmlDeviceIdentificationList entries,
                                       CComBSTR& xmlText);
    bool CreateProfibusScanIdent(CComBSTR protocolId, LONG resultState, T_SCAN_MODULE_INFO module, CComBSTR& xmlText);

    // --- Audit trail ---

    bool CreateAuditTrailVariableEvent(CComBSTR designation, CComBSTR oldDisplay, CComBSTR newDisplay,
                                       CComBSTR& xmlText) override;
    bool CreateAuditTrailFunctionEvent(CComBSTR display, CComBSTR& xmlText) override;

    // --- FF channel parameter and FF H1 communication ---

    // The caller's records in fixed nestings (see the source file).
    bool CreateFFChannel(XmlElementView channel, XmlElementView channelType, XmlElementView channelTypeChild,
                         XmlElementView channelChild, CComBSTR& xmlText);
    bool CreateFFH1Element(XmlElementView element, CComBSTR& xmlText);
    bool CreateFFH1Element(CComBSTR& xmlText, XmlElementView element);
    bool CreateFFH1Pair(XmlElementView parent, XmlElementView child, CComBSTR& xmlText);
    bool CreateFFH1Fork(XmlElementView parent, XmlElementView first, XmlElementView second, CComBSTR& xmlText);
    bool CreateFFH1Chain(XmlElementView top, XmlElementView middle, XmlElementView bottom, CComBSTR& xmlText);
    bool CreateFFH1Chain(XmlElementView top, XmlElementView middle, XmlElementView bottom, BYTE flag,
                         XmlElementView extra, CComBSTR& xmlText);
    bool CreateFFH1Chain(CComBSTR& xmlText, XmlElementView top, XmlElementView middle, XmlElementView bottom);
    bool CreateFFH1ChainWithData(XmlElementView top, XmlElementView middle, XmlElementView bottom, BYTE flag,
                                 XmlElementView extra, CommunicationDataElement data, CComBSTR& xmlText);
    bool CreateFFH1Abort(CComBSTR communicationReference, CComBSTR& xmlText);
    bool ReadFFChannel(CComBSTR xmlText, XmlElementView channel);
    // What a typed element record's attributes become after reading.
    enum class FFH1ElementTypes {
        Texts,  // as read
        SecondAndThirdInt16,  // VT_I2
        SecondFlagFourthByte,  // VT_BOOL, VT_UI1
    };
    bool ReadFFH1Element(CComBSTR xmlText, XmlElementView element, FFH1ElementTypes types = FFH1ElementTypes::Texts);
    bool ReadFFH1Pair(CComBSTR xmlText, XmlElementView parent, XmlElementView child);
    bool ReadFFH1PairByPosition(CComBSTR xmlText, XmlElementView parent, XmlElementView child);
    bool ReadFFH1Chain(CComBSTR xmlText, XmlElementView top, XmlElementView middle, XmlElementView bottom);

private:
    // Steps of the documents above; callers hold m_lock.
    bool AppendElement(const CComBSTR& parentXPath, XmlElementView element);
    bool AppendElements(const CComBSTR& parentXPath, std::initializer_list<XmlElementView> elements);
    bool NodeExists(const CComBSTR& xpath);
    // Creates the element under the parent unless the XPath finds one.
    bool EnsureElement(const CComBSTR& parentXPath, const CComBSTR& xpath, XmlElementView element);
    bool InsertStatusEntries(XmlElementView head, XmlEnumeratorEntryList& entries);
    bool AddBusInformation(XmlElementView address, CComBSTR& xmlText);
    bool OpenChannelDocument(const CComBSTR& xmlText);
    bool ReadDeviceType(FullDtmDeviceTypeElement& deviceType);
    bool ReadVersion(XmlElementView container, XmlElementView fdtVersion, int* version);
    bool InsertChain(XmlElementView top, XmlElementView middle, XmlElementView bottom, CComBSTR& topXPath);
    bool ReadFFPath(E_FDT_DOCUMENT_KIND kind, const CComBSTR& xmlText, std::initializer_list<XmlElementView> records);

    // The entries of the walks that span several calls, read at their last
    // mode-0 call; used only under m_lock.
    XmlSystemTagList m_systemTags;
    XmlVersionInformationList m_versionInformations;
    XmlChannelReferenceList m_channelReferences;
};
