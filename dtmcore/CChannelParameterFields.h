// What the marshalled and the process channel parameters both keep: the
// channel's number, the data set's functions and one pointer for the DTM
// that derives them.
#pragma once

#include "platform/win/WinTypes.h"

class CDataSetFunctions;

class CChannelParameterFields {
public:
    CChannelParameterFields(LONG channelNumber, CDataSetFunctions* functions, void* context)
        : m_channelNumber(channelNumber), m_functions(functions), m_context(context)
    {
    }
    LONG GetChannelNumber() const { return m_channelNumber; }

protected:
    ~CChannelParameterFields() = default;
    CDataSetFunctions* GetDataSetFunctions() const { return m_functions; }
    void* GetContext() const { return m_context; }

private:
    const LONG m_channelNumber;
    CDataSetFunctions* const m_functions;
    void* const m_context;
};
