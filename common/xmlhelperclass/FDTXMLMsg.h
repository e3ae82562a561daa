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
#include <string>

#include "common/helperclass/CCriticalSection.h"
#include "common/xmlhelperclass/CPQXmlMsg.h"
#include "common/xmlhelperclass/FdtDocumentKind.h"
#include "common/xmlhelperclass/FdtElements.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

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

class FDTXMLMsg : public CPQXmlMsg {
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
    // (any other kind) document, read without validation.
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
    bool CreateReadResponse(BYTE slot, BYTE index, CComBSTR communicationReference, ULONG errorNumber,
                            CComBSTR data, CComBSTR& xmlText);
    bool CreateWriteRequest(BYTE slot, BYTE index, CComBSTR communicationReference, CComBSTR data,
                            CComBSTR& xmlText);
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
    // Prepares the kind and loads the text, with or without validation.
    bool LoadDocument(E_FDT_DOCUMENT_KIND kind, const CComBSTR& xmlText, bool validate);
    // Appends the record's element under the one node of the parent XPath
    // and hands out the XPath of the new node.
    bool CreateElement(const CComBSTR& parentXPath, XmlElementView element, CComBSTR& newXPath);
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
    bool m_schemasLoaded = false;
    E_FDT_DOCUMENT_KIND m_currentKind = FDT_KIND_PROFIBUS_DPV1_COMMUNICATION;
    std::set<std::wstring> m_loadedSchemas;
};
