// The one database object of the hardware database server: every DTM on
// the machine asks it about module types. The first client's folder holds
// for the life of the process; the tables load on first use and stay.
#pragma once

#include "hwdb/CBrenkIdlConvert.h"
#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/ComObject.h"

#include <atomic>
#include <mutex>

class CBrenkXMLMsg;
class CBrenkHWDBTableRelations;

class CCBrenkHWDB final : public zv7::com::ComObject<CCBrenkHWDB, zv7::com::DispatchImpl<ICBrenkHWDB>> {
public:
    static constexpr bool aggregatable = false;
    // The object locks the server program itself: only references beyond
    // the class factory's own keep the program alive.
    static constexpr bool counts_module_lock = false;

    CCBrenkHWDB();
    ~CCBrenkHWDB() override;

    ULONG AddRef() override;
    ULONG Release() override;

    ZV7_BRENKHWDB_METHODS(ZV7_BRENKHWDB_OVERRIDE)

private:
    // Runs one query: E_FAIL before a folder was chosen, when the query
    // finds nothing, on any exception, and when the answer cannot be copied.
    template <class Query>
    HRESULT Ask(Query&& query);
    HRESULT TwoTexts(bool (CBrenkHWDBTableRelations::*query)(LONG, LONG, CComBSTR&, CComBSTR&), LONG id,
                     E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* first, BSTR* second);
    // A query with a number and a text out, both written only on success.
    template <class Query>
    HRESULT NumberAndText(LONG* number, BSTR* text, Query&& query);
    template <class Record>
    HRESULT ValueAt(bool (CBrenkHWDBTableRelations::*query)(LONG, LONG, ULONG, T_ZV7_VALUE*), LONG id,
                    E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, Record* out);

    std::atomic<LONG> m_counter{0};
    CComBSTR m_folder;
    CBrenkXMLMsg* m_store = nullptr;
    // Published once, after the store: queries read it without a lock.
    std::atomic<CBrenkHWDBTableRelations*> m_relations{nullptr};
    CBrenkIdlConvert m_convert;
    std::mutex m_folderMutex;
};
