/*
 * Supplies the fixed texts with which each kind of FDT document is built, validated and searched.
 * A caller turns an enum number into a table row with GetFdtDocumentKind, then reads the row's
 * prefixes and empty document directly and has the schema file name and namespace put together on
 * demand from schemaName. The enum value is the row index, so a new kind needs its enumerator
 * before FDT_KIND_COUNT and its row at the same position here. A row that is left out still
 * compiles: later rows move up by one and the last ends with null pointers. The table is constant,
 * so reading it needs no lock.
 */
#include "common/xmlhelperclass/FdtDocumentKind.h"

#include <array>
#include <stdexcept>

namespace {

// The texts are those the frame applications and the other DTMs expect,
// character for character (including the blanks and line feeds of some
// empty documents, which the receivers compare as they are).
const std::array<FdtDocumentKind, FDT_KIND_COUNT> kKinds = {{
    {L"FDTProfibusDPV1Communication",
     L"xmlns:def=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/>"},
    {L"FDTHARTCommunication",
     L"xmlns:def=\"x-schema:FDTHARTCommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/>"},
    {L"FdtFFH1Communication",
     L"xmlns:def=\"x-schema:FdtFFH1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:fftypes=\"x-schema:FdtFFDataTypesSchema.xml\" xmlns:fms=\"x-schema:FdtFFFmsSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FdtFFH1CommunicationSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" xmlns:fftypes=\"x-schema:FdtFFDataTypesSchema.xml\" "
     L"xmlns:fms=\"x-schema:FdtFFFmsSchema.xml\" />"},
    {L"DTMInit",
     L"xmlns:def=\"x-schema:DTMInitSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:dtminfo=\"x-schema:DTMInformationSchema.xml\"",
     nullptr},
    {L"DTMInformation",
     L"xmlns:def=\"x-schema:DTMInformationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:fdtappid=\"x-schema:FDTApplicationIdSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMInformationSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" xmlns:fdtappid=\"x-schema:FDTApplicationIdSchema.xml\"/>"},
    {L"DTMParameter", L"xmlns:def=\"x-schema:DTMParameterSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMParameterSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" fdt:storageState=\"persistent\" "
     L"fdt:dataSetState=\"default\"/>"},
    {L"DTMOnlineCompare",
     L"xmlns:def=\"x-schema:DTMOnlineCompareSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMOnlineCompareSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/>"},
    {L"DTMDeviceStatus",
     L"xmlns:def=\"x-schema:DTMDeviceStatusSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMDeviceStatusSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/>"},
    {L"DTMProtocols", L"xmlns:def=\"x-schema:DTMProtocolsSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMProtocolsSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/>"},
    {L"DTMDocumentation",
     L"xmlns:def=\"x-schema:DTMDocumentationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:dtmi=\"x-schema:DTMInformationSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMDocumentationSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" xmlns:dtmi=\"x-schema:DTMInformationSchema.xml\" "
     L"title=\"Dtm-Doc\"/>"},
    {L"FDTBasicChannelParameter",
     L"xmlns:def=\"x-schema:FDTBasicChannelParameterSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:FDTBasicChannelParameterSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/>"},
    {L"DTMFunctions",
     L"xmlns:def=\"x-schema:DTMFunctionsSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:appId=\"FDTApplicationIdSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMFunctionsSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\" />"},
    {L"DTMFunctionCall",
     L"xmlns:def=\"x-schema:DTMFunctionCallSchema.xml\" xmlns:func=\"x-schema:DTMFunctionsSchema.xml\" "
     L"xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\" xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" "
     L"xmlns:func=\"x-schema:DTMFunctionsSchema.xml\" xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\" "
     L"xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\" />"},
    {L"DTMSystemTagList", L"xmlns:def=\"x-schema:DTMSystemTagListSchema.xml\"", nullptr},
    {L"DTMTopologyScan",
     L"xmlns:def=\"x-schema:DTMTopologyScanSchema.xml\" xmlns:dtminfo=\"x-schema:DTMInformationSchema.xml\" "
     L"xmlns:fdtprofidevice=\"x-schema:DTMProfibusDeviceSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?><TopologyScan xmlns=\"x-schema:DTMTopologyScanSchema.xml\" "
     L"xmlns:dtminfo=\"x-schema:DTMInformationSchema.xml\" "
     L"xmlns:fdtprofidevice=\"x-schema:DTMProfibusDeviceSchema.xml\" "
     L"xmlns:fdthartdevice=\"x-schema:DTMHARTDeviceSchema.xml\" xmlns:fdthart= "
     L"\"x-schema:FDTHARTCommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" />"},
    {L"DTMInfoList",
     L"xmlns:def=\"x-schema:DTMInfoListSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:dtminfo=\"x-schema:DTMInformationSchema.xml\"",
     nullptr},
    {L"FDTUserInformation",
     L"xmlns:def=\"x-schema:FDTUserInformationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"", nullptr},
    {L"DTMEnvironment",
     L"xmlns:def=\"x-schema:DTMEnvironmentSchema.xml\" xmlns:fdtvers=\"x-schema:DTMInformationSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" xmlns:fdtappid=\"x-schema:FDTApplicationIdSchema.xml\"",
     nullptr},
    {L"FDTConnectResponse",
     L"xmlns:def=\"x-schema:FDTConnectResponseSchema.xml\" xmlns:fdtvers=\"x-schema:DTMInformationSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" xmlns:fdtappid=\"x-schema:FDTApplicationIdSchema.xml\"",
     nullptr},
    {L"DTMSystemGuiLabel",
     L"xmlns:def=\"x-schema:DTMSystemGuiLabelSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"", nullptr},
    {L"TypeRequest",
     L"xmlns:def=\"x-schema:TypeRequestSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:btm=\"x-schema:BtmDataTypesSchema.xml\" xmlns:dtminfo=\"x-schema:DTMInformationSchema.xml\" "
     L"xmlns:fdtappid=\"x-schema:FDTApplicationIdSchema.xml\"",
     nullptr},
    {L"TypeRequest",
     L"xmlns:def=\"x-schema:TypeRequestSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:btm=\"x-schema:BtmDataTypesSchema.xml\"",
     nullptr},
    {L"FDTUserMessage",
     L"xmlns:def=\"x-schema:FDTUserMessageSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/>"},
    {L"FDTProfibusChannelParameter",
     L"xmlns:def=\"x-schema:FDTProfibusChannelParameterSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FDTProfibusChannelParameterSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" />"},
    {L"DTMAuditTrail", L"xmlns:def=\"x-schema:DTMAuditTrailSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMAuditTrailSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/>"},
    {L"FDTProfibusDeviceTypeIdent",
     L"xmlns:def=\"x-schema:FDTProfibusDeviceTypeIdentSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:profibusident=\"x-schema:FDTProfibusIdentSchema.xml\"",
     L"<?xml version=\"1.0\" ?><FDT xmlns=\"x-schema:FDTProfibusDeviceTypeIdentSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" xmlns:profibusident=\"x-schema:FDTProfibusIdentSchema.xml\"/>"},
    {L"FDTProfibusScanIdent",
     L"xmlns:def=\"x-schema:FDTProfibusScanIdentSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:profibusident=\"x-schema:FDTProfibusIdentSchema.xml\"",
     L"<?xml version=\"1.0\" ?><FDT xmlns=\"x-schema:FDTProfibusScanIdentSchema.xml\" "
     L"xmlns:profibusident=\"x-schema:FDTProfibusIdentSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" />"},
    {L"FdtFFChannelParameter",
     L"xmlns:def=\"x-schema:FdtFFChannelParameterSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
     L"xmlns:fftypes=\"x-schema:FdtFFDataTypesSchema.xml\"",
     L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FdtFFChannelParameterSchema.xml\" "
     L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" xmlns:fftypes=\"x-schema:FdtFFDataTypesSchema.xml\" "
     L"xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\" />"},
    {L"FDTDataTypes", L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"", nullptr},
}};

}  // namespace

// Derives the file name from schemaName instead of storing it, so the two cannot drift apart:
// "DTMInit" gives "DTMInitSchema.xml". The two TypeRequest rows share a schemaName and therefore
// give the same file, "TypeRequestSchema.xml". They differ only in their prefixes, so a kind
// cannot be found again from its file name alone.
CComBSTR FdtDocumentKind::SchemaFileName() const
{
    // The object's own copy is extended here. schemaName points to a literal of the table and must
    // stay as it is, because later calls start from it again. Each table row sets it, so null does
    // not occur for a row obtained through GetFdtDocumentKind.
    CComBSTR file(schemaName);
    // The suffix includes the word Schema, so a schemaName in the table must end before it;
    // "DTMInitSchema" would give "DTMInitSchemaSchema.xml".
    file += L"Schema.xml";
    return file;
}

// Builds on SchemaFileName, so a change to the file name rule changes the namespace too. For
// "DTMInit" the result is "x-schema:DTMInitSchema.xml", the same text that the row's
// selectionNamespaces binds to def. That text is written out by hand in the table, as is the
// default xmlns of the empty documents, so a changed schemaName has to be changed there as well.
// The data types row has no def prefix; its namespace is the one bound to fdt.
CComBSTR FdtDocumentKind::NamespaceURI() const
{
    CComBSTR uri(L"x-schema:");
    // The file name is appended without a folder or a blank. Namespace names are compared
    // character for character, so "x-schema:" plus the bare file name has to equal the text in the
    // documents exactly.
    uri += SchemaFileName();
    return uri;
}

// Returns a reference into the table, not a copy. The table has static storage duration, so the
// reference stays valid until the program ends, and the caller neither frees nor changes it. The
// rows hold only pointers to literals and are set up before dynamic initialisation, so
// constructors of other static objects can already call this. The caller still has to test
// emptyDocument for null before building from it, since several kinds have none.
const FdtDocumentKind& GetFdtDocumentKind(E_FDT_DOCUMENT_KIND kind)
{
    // The enum has int as its fixed underlying type, so a cast can put any int into kind, negative
    // ones included, and both ends need the test. With 29 kinds, 28 (FDT_KIND_DATA_TYPES) passes,
    // while 29 (FDT_KIND_COUNT itself) and -1 throw. The test has to come before the index is
    // formed, because operator[] of std::array makes no range check that callers could rely on.
    if (kind < 0 || kind >= FDT_KIND_COUNT)
        throw std::out_of_range("unknown FDT document kind");
    // The cast to an unsigned index is sound only after the test above: -1 would otherwise become
    // a huge index far outside the table.
    return kKinds[static_cast<std::size_t>(kind)];
}
