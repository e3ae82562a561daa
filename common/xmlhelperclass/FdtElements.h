// Every FDT element record, for the document object and its document kinds.
#pragma once

#include "common/xmlhelperclass/ChannelParameterElements.h"
#include "common/xmlhelperclass/DPV1CommunicationElements.h"
#include "common/xmlhelperclass/DtmDocumentElements.h"
#include "common/xmlhelperclass/FFElements.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "common/xmlhelperclass/FunctionDocumentElements.h"
#include "common/xmlhelperclass/HartCommunicationElements.h"
#include "common/xmlhelperclass/ProfibusIdentElements.h"
#include "common/xmlhelperclass/UserDocumentElements.h"
