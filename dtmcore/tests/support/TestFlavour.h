// The test flavour of the DTM core: its factory makes the test data set
// (support/TestFlavourParameter.h), an information object with device
// types 1, 2 and 3, a loop-back communication (support/LoopbackCommunication.h),
// a recording loop-back communication per channel
// (support/LoopbackChannelCommunication.h), a private part of one
// interface (support/TestPrivateInterfaces.h) and the core's function list
// with three rows; the child topology comes back null. Two flavour records
// carry the two settings of every policy.
#pragma once

#include "dtmcore/CDtmInformation.h"
#include "dtmcore/CDtmSpeficConstructors.h"
#include "dtmcore/T_DTM_FLAVOUR.h"

#include "LoopbackCommunication.h"

#include <memory>

class CLanguageResources;

namespace dtmcore_test {

class CTestInformation : public CDtmInformation {
public:
    static constexpr ULONG DeviceTypes = 3;

    CTestInformation(CComBSTR version, CComBSTR date);
    bool GetDeviceTypeInfo(BYTE first, T_DEVICE_TYPE_INFO* info) override;

private:
    ULONG m_next = 0;
};

class CTestConstructors : public CDtmSpeficConstructors {
public:
    // The rows the factory registers.
    static constexpr LONG AboutFunction = 1000;
    static constexpr LONG SignalsFunction = 1001;
    static constexpr LONG ExportFunction = 20001;

    explicit CTestConstructors(CLanguageResources* language) : m_language(language) { }
    // As the flavours' factories: the data set's road to the communication
    // ends with the factory.
    ~CTestConstructors() override;

    CDtmParameter* createParameter(CDataSetFunctions* functions) override;
    CDtmInformation* createInformation(CComBSTR version, CComBSTR date) override;
    // A loop-back that records calls (support/LoopbackChannelCommunication.h).
    CChannelCommunication* createChannelCommunication(ULONG, FDTXMLMsg*, CComBSTR, CDtmProperties*) override;
    CCommunication* createCommunication(FDTXMLMsg*, CDtmProperties*, IOnlineState*, CStatemachine*) override;
    CChildTopology* createChildTopology(FDTXMLMsg*, CDTMFunctions*, CDtmProperties*, CDataSetFunctions*) override
    {
        return nullptr;
    }
    // Two functions of the frame control and one without user interface.
    void registerFunctions(CDTMFunctions* functions) override;
    CDTMFunctions* createFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer, CDtmProperties* properties,
                                   CDtmParameter* const*) override;
    CDtmPrivateInterfaces* createPrivateInterfaces(CDtm* dtm) override;

private:
    CLanguageResources* m_language;
    std::shared_ptr<CLoopbackCommunication::Log> m_communicationLog;
};

// The central module's settings of every policy, and the I/O module's.
extern const T_DTM_FLAVOUR StrictTestFlavour;
extern const T_DTM_FLAVOUR LenientTestFlavour;

}  // namespace dtmcore_test
