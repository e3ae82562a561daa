// The steps every private interface of a DTM object takes around its data
// set, written once for both gateway DTMs: find the data set, let it
// answer, convert its record for the caller; an exception is a failed
// call. What differs between the DTMs is the gate in front of the calls
// that need the station: the central module starts its cyclic reading,
// the I/O module binds to its parent. The flavour's private part derives
// from the steps with itself as Derived and supplies, for the steps:
//
//   DataSet* Parameter();                                   the data set, or null; never throws
//   IUnknown* ControllingUnknown();                         the DTM object's, or null
//   bool PassOnlineGate(DataSet*, LONG* status, HRESULT* answer);
//       before an online read or write; false: the call ends with *answer
//   bool PassListGate(DataSet*, LONG* status, HRESULT* answer);
//       before a step of a list (optional: open)
//
// The data set's status values name a delivered entry StatusDelivered.
#pragma once

#include "common/helperclass/T_ZV7_VALUE.h"
#include "dtmcore/CZV7InterfaceConverter.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IBRENK_Parameter.h"
#include "platform/fdt/IBRENK_Signal.h"

#include <atomic>
#include <memory>
#include <type_traits>

namespace dtm_private {

// Every method ends here: an exception is a failure of the call.
template <class Body>
HRESULT Guarded(Body&& body)
{
    try {
        return body();
    } catch (...) {
        return E_FAIL;
    }
}

inline HRESULT Answer(bool done)
{
    return done ? S_OK : E_FAIL;
}

// The parameter and signal pages enumerate their choice lists with methods
// of one name; each gets a name of its own here.
struct ParameterChoice : zv7::com::DispatchImpl<IBRENK_Parameter> {
    HRESULT getChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) final
    {
        return getParameterChoice(first, choiceList, choice, status);
    }
    virtual HRESULT getParameterChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) = 0;
};

struct SignalChoice : zv7::com::DispatchImpl<IBRENK_Signal> {
    HRESULT getChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) final
    {
        return getSignalChoice(first, choiceList, choice, status);
    }
    virtual HRESULT getSignalChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) = 0;
};

}  // namespace dtm_private

template <class Derived, class DataSet>
class T_PrivateInterfaceSteps {
protected:
    // A list without a gate of its own.
    bool PassListGate(DataSet*, LONG*, HRESULT*) { return true; }

    // IUnknown of the part: the DTM object's.
    HRESULT OuterQueryInterface(REFIID riid, void** object)
    {
        IUnknown* outer = Self().ControllingUnknown();
        if (!outer) {
            if (object)
                *object = nullptr;
            return E_NOINTERFACE;
        }
        return outer->QueryInterface(riid, object);
    }
    ULONG OuterAddRef()
    {
        IUnknown* outer = Self().ControllingUnknown();
        return outer ? outer->AddRef() : 1;
    }
    ULONG OuterRelease()
    {
        IUnknown* outer = Self().ControllingUnknown();
        return outer ? outer->Release() : 1;
    }

    // A call of the data set: E_FAIL without one or on an exception. A body
    // answering bool answers E_FAIL for false; one answering an HRESULT is
    // passed on.
    template <class Body>
    HRESULT WithDataSet(Body&& body)
    {
        return dtm_private::Guarded([&]() -> HRESULT {
            DataSet* parameter = Self().Parameter();
            if (!parameter)
                return E_FAIL;
            if constexpr (std::is_same_v<decltype(body(parameter)), bool>)
                return dtm_private::Answer(body(parameter));
            else
                return static_cast<HRESULT>(body(parameter));
        });
    }

    // A record the data set fills, converted for the caller.
    template <class Stored, class Record, class Ask>
    HRESULT Fetch(Record* record, Ask&& ask)
    {
        if (!record)
            return E_POINTER;
        return WithDataSet([&](DataSet* parameter) {
            Stored stored;
            return ask(parameter, &stored) && m_converter.Convert(stored, record);
        });
    }

    // A text the data set gives, handed out.
    template <class Ask>
    HRESULT FetchText(BSTR* text, Ask&& ask)
    {
        if (!text)
            return E_POINTER;
        return WithDataSet([&](DataSet* parameter) {
            CComBSTR value;
            if (!ask(parameter, std::addressof(value)))
                return false;
            *text = value.Detach();
            return true;
        });
    }

    // An online read behind the gate; the record is converted only for a
    // delivered value.
    template <class Value = T_ZV7_VALUE, class Record, class Read>
    HRESULT ReadOnline(Record* record, LONG* status, Read&& read)
    {
        if (!record || !status)
            return E_POINTER;
        return Behind(false, status, [&](DataSet* parameter) {
            Value value;
            return read(parameter, &value, status) ? Delivered(status, value, record) : E_FAIL;
        });
    }

    // A write of a page's record behind the gate.
    template <class Written, class Write>
    HRESULT WriteOnline(const Written& value, LONG* status, Write&& write)
    {
        if (!status)
            return E_POINTER;
        return Behind(false, status, [&](DataSet* parameter) {
            T_ZV7_VALUE written;
            if (!m_converter.Convert(value, &written))
                return E_FAIL;
            return dtm_private::Answer(write(parameter, written));
        });
    }

    // One step of a list over a counter: the first call restarts it, each
    // delivered entry moves it on.
    template <class Entry, class Record, class Ask>
    HRESULT Enumerate(std::atomic<ULONG>& counter, BYTE first, Record* record, LONG* status, Ask&& ask)
    {
        if (!record || !status)
            return E_POINTER;
        return Behind(true, status, [&](DataSet* parameter) {
            if (first == 1)
                counter = 0;
            Entry entry;
            if (!ask(parameter, counter.load(), &entry, status))
                return E_FAIL;
            if (*status == DataSet::StatusDelivered)
                ++counter;
            return Delivered(status, entry, record);
        });
    }

    CZV7InterfaceConverter m_converter;

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    // The data set behind the gate of a list (list true) or of an online call.
    template <class Body>
    HRESULT Behind(bool list, LONG* status, Body&& body)
    {
        return dtm_private::Guarded([&]() -> HRESULT {
            DataSet* parameter = Self().Parameter();
            if (!parameter)
                return E_FAIL;
            HRESULT closed = E_FAIL;
            const bool open = list ? Self().PassListGate(parameter, status, &closed)
                                   : Self().PassOnlineGate(parameter, status, &closed);
            return open ? body(parameter) : closed;
        });
    }

    // S_OK with nothing converted unless the data set delivered.
    template <class Stored, class Record>
    HRESULT Delivered(const LONG* status, const Stored& stored, Record* record)
    {
        if (*status != DataSet::StatusDelivered)
            return S_OK;
        return dtm_private::Answer(m_converter.Convert(stored, record));
    }
};
