#include "kpxdtm/CKPXConstructors.h"

#include "common/helperclass/CChildTopology.h"
#include "common/helperclass/CDebugLogger.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDTMFunctions.h"
#include "dtmcore/CDtm.h"
#include "dtmcore/ModuleFileInformation.h"
#include "kpxdtm/CKPXDtmHost.h"
#include "kpxdtm/CKPXInformation.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/CKPXPrivateInterfaces.h"

#include <memory>

namespace {

// One row of the function list; resizable rows follow the logger's switch.
struct T_KPX_FUNCTION {
    LONG functionId;
    bool frameControl;
    LONG textId;
    BYTE hasGUI;
    LONG availability;
    bool resizable;
    BYTE printable;
    LONG kind;
};

const T_KPX_FUNCTION KPXFunctions[] = {
    {1009, true, 209, 1, 2, true, 1, 1},    {1003, true, 207, 1, 0, true, 1, 7},
    {1002, true, 207, 1, 1, true, 1, 6},    {1001, true, 208, 1, 2, true, 1, 3},
    {1008, true, 220, 1, 2, true, 1, 0},    {1000, true, 210, 1, 2, true, 1, 0},
    {20000, false, 305, 0, 1, false, 0, 0}, {20001, false, 306, 0, 2, false, 0, 0},
    {20002, false, 357, 0, 2, false, 0, 0}, {20003, false, 358, 0, 2, false, 0, 0},
    {1004, true, 205, 1, 2, true, 1, 0},    {1005, true, 204, 1, 2, true, 1, 0},
    {1006, true, 219, 1, 2, true, 1, 0},    {1007, true, 300, 1, 2, true, 1, 0},
    {5000, true, 357, 0, 3, true, 1, 0},
};

}  // namespace

CKPXConstructors::CKPXConstructors(CDtm* dtm, CFdtChannelCollection**)
    : m_dtm(dtm), m_database(std::make_shared<CBrenkHWDBProxy>())
{
    CComBSTR folder;
    if (GetModuleDirectory(std::addressof(folder))) {
        folder += L"\\";
        folder += CatalogueFolder;
        folder += L"\\";
        m_database->setXMLSchemaPath(folder);
    }
}

CKPXConstructors::~CKPXConstructors() = default;

CDtmParameter* CKPXConstructors::createParameter(CDataSetFunctions* functions)
{
    return new CKPXParameter(functions, m_dtm ? m_dtm->GetLanguageResources() : nullptr, m_database);
}

CDtmInformation* CKPXConstructors::createInformation(CComBSTR version, CComBSTR date)
{
    return new CKPXInformation(version, date, m_database, m_dtm ? m_dtm->GetLanguageResources() : nullptr);
}

CChannelCommunication* CKPXConstructors::createChannelCommunication(ULONG, FDTXMLMsg*, CComBSTR, CDtmProperties*)
{
    return nullptr;
}

CCommunication* CKPXConstructors::createCommunication(FDTXMLMsg*, CDtmProperties*, IOnlineState*, CStatemachine*)
{
    return nullptr;
}

CChildTopology* CKPXConstructors::createChildTopology(FDTXMLMsg* xmlMsg, CDTMFunctions* functions,
                                                      CDtmProperties* properties, CDataSetFunctions*)
{
    return new CChildTopology(xmlMsg, functions, properties);
}

void CKPXConstructors::registerFunctions(CDTMFunctions* functions)
{
    if (!functions)
        return;
    const BYTE resize = GetModuleLogger().IsResizeEnabled() ? 1 : 0;
    for (const T_KPX_FUNCTION& f : KPXFunctions)
        functions->AddFunction(f.functionId, CComBSTR(f.frameControl ? FrameControlProgId : L""), f.textId, f.hasGUI,
                               f.availability, f.resizable ? resize : 0, f.printable, f.kind);
}

CDTMFunctions* CKPXConstructors::createFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer,
                                                 CDtmProperties* properties, CDtmParameter* const*)
{
    return new CDTMFunctions(xmlMsg, observer, properties, m_dtm ? m_dtm->GetLanguageResources() : nullptr);
}

CDtmPrivateInterfaces* CKPXConstructors::createPrivateInterfaces(CDtm* dtm)
{
    return new CKPXPrivateInterfaces(std::make_unique<CKPXDtmHost>(dtm));
}

CDtmSpeficConstructors* CreateKPXConstructors(CDtm* dtm, CFdtChannelCollection** channels)
{
    return new CKPXConstructors(dtm, channels);
}
