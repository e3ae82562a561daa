// The element lists in which callers hand repeated entries to the document
// builders and the readers return a document's repeated elements. The list
// of device type entries lives with its entry type, beside the device type
// documents.
#pragma once

#include "common/xmlhelperclass/DtmDocumentElements.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "common/xmlhelperclass/FunctionDocumentElements.h"
#include "common/xmlhelperclass/T_DEVICE_IDENTIFICATION.h"
#include "common/xmlhelperclass/T_TEXT_PAIR.h"
#include "common/xmlhelperclass/T_XmlList.h"

using XmlNameValueList = T_XmlList<T_TEXT_PAIR>;
using XmlDeviceIdentificationList = T_XmlList<T_DEVICE_IDENTIFICATION>;
using XmlDocumentVariableList = T_XmlList<DocumentVariableElement>;
using XmlGraphicReferenceList = T_XmlList<GraphicReference>;
using XmlEnumeratorEntryList = T_XmlList<EnumeratorEntryElement>;
using XmlDtmVariableList = T_XmlList<DtmVariableElement>;
using XmlSystemTagList = T_XmlList<DtmSystemTagElement>;
using XmlVersionInformationList = T_XmlList<VersionInformationElement>;
using XmlChannelReferenceList = T_XmlList<ChannelReferenceElement>;
using XmlInternalChannelList = T_XmlList<XmlInternalChannel>;
