// What a data set gives its value collections, as the tests play it: a
// change-id keeper that hands out a fixed id (or refuses), and language
// resources with a settable language.
#pragma once

#include "common/helperclass/ILanguageResources.h"
#include "servicebus/IChangeID.h"

#include <atomic>

class FakeChangeId : public IChangeID {
public:
    // The id as the keeper hands it out: its bytes already exchanged.
    std::atomic<USHORT> nextId{0x0300};
    std::atomic<bool> refuse{false};
    std::atomic<int> handedOut{0};

    HRESULT Commit(SHORT) override { return S_OK; }
    HRESULT GetNewChangeId(SHORT, USHORT* id) override
    {
        if (!id)
            return E_POINTER;
        if (refuse)
            return E_FAIL;
        *id = nextId;
        ++handedOut;
        return S_OK;
    }
    HRESULT IsChanged(SHORT* consistent, SHORT* reading) override
    {
        if (!consistent || !reading)
            return E_POINTER;
        *consistent = -1;
        *reading = 0;
        return S_OK;
    }
};

class FakeLanguageResources : public ILanguageResources {
public:
    std::atomic<BYTE> language{English};

    BYTE GetLanguage() override { return language; }
    bool sendOnErrorMessage(LONG) override { return true; }
};
