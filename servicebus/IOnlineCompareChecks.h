// The central module's data set's comparisons of the station's answers
// with the project: the online parameter object implements them, the
// online compare calls them on its stored copy of the station's
// configuration (the identification list) and parameter blocks. Each
// answers true when the station matches, or false with the id of the text
// that says why in textId.
#pragma once

#include "platform/win/WinTypes.h"

class IOnlineCompareChecks {
public:
    // Every plugged module and the central module support the extended
    // parameter set (233 bad length, 234 the central module, 234 + s slot s).
    virtual bool CheckExtendedParameterSupport(const BYTE* configuration, ULONG length, LONG* textId) = 0;
    // The same for the module of one slot, 1 to 16 (325 preset).
    virtual bool CheckSlotExtendedSupport(LONG slot, const BYTE* configuration, ULONG length, LONG* textId) = 0;
    // The station's modules are the project's (299 central module, 250 + s slot s).
    virtual bool CheckModulesMatchProject(const BYTE* configuration, ULONG length, LONG* textId) = 0;
    // The station's parameter blocks are the project's (323 preset, 306 + s slot s).
    virtual bool CompareModuleParameters(const BYTE* configuration, ULONG configurationLength, const BYTE* parameters,
                                         ULONG parameterLength, LONG* textId) = 0;
    // The same for one slot, 1 to 16 (325 preset).
    virtual bool CompareSlotParameters(LONG slot, const BYTE* configuration, ULONG configurationLength,
                                       const BYTE* parameters, ULONG parameterLength, LONG* textId) = 0;

protected:
    ~IOnlineCompareChecks() = default;
};
