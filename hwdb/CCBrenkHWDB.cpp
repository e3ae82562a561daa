/*
 * Answers the COM interface of the hardware database: each query method checks its out pointers,
 * runs one query on the shared CBrenkHWDBTableRelations and copies the result into memory the
 * client then owns. setXMLSchemaPath must have succeeded once before; until then Ask answers
 * E_FAIL. A null out pointer gives E_POINTER, while a query that finds nothing, a failed copy and
 * an exception all end as E_FAIL. ValueAt, TwoTexts and NumberAndText hold the patterns that
 * several methods share.
 */
#include "hwdb/CCBrenkHWDB.h"

#include "common/xmlhelperclass/CBrenkXMLMsg.h"
#include "hwdb/CBrenkHWDBTableRelations.h"
#include "hwdb/CExeModule.h"

namespace {

// A new BSTR for an out-argument (null stays null); throws when it cannot
// be made, so the method fails instead of handing out a lost text.
BSTR NewText(const CComBSTR& text)
{
    if (!text.m_str)
        return nullptr;
    BSTR copy = ::SysAllocStringLen(text.m_str, text.Length());
    // Throws the bare HRESULT number, not an exception object. The catch (...) in Ask takes it, so
    // the client sees E_FAIL and not E_OUTOFMEMORY.
    if (!copy)
        throw E_OUTOFMEMORY;
    return copy;
}

}  // namespace

CCBrenkHWDB::CCBrenkHWDB() = default;

CCBrenkHWDB::~CCBrenkHWDB()
{
    // The query object holds a pointer to the store without owning it, so it goes first. Both
    // pointers are null when no folder was ever accepted, and delete ignores null.
    delete m_relations.load();
    delete m_store;
}

// Only the step from one reference to two locks the program, and only the step back to one unlocks
// it. References running 1, 2, 3, 2, 1 thus lock once and unlock once, and the one held by the
// class factory does not count.
ULONG CCBrenkHWDB::AddRef()
{
    const ULONG count = InternalAddRef();
    if (count == 2)
        g_Module.Lock();
    return count;
}

ULONG CCBrenkHWDB::Release()
{
    // Only the returned count is used from here on and no member is touched, which also holds when
    // this was the last reference.
    const ULONG count = InternalRelease();
    if (count == 1)
        g_Module.Unlock();
    return count;
}

template <class Query>
HRESULT CCBrenkHWDB::Ask(Query&& query)
{
    // The acquire pairs with the release in setXMLSchemaPath: a thread that sees the pointer also
    // sees the finished store behind it.
    CBrenkHWDBTableRelations* relations = m_relations.load(std::memory_order_acquire);
    if (!relations)
        return E_FAIL;
    try {
        return query(*relations) ? S_OK : E_FAIL;
    } catch (...) {
        // No C++ exception may cross the COM boundary, so everything thrown by a query or by
        // NewText ends here.
        return E_FAIL;
    }
}

// Hands out the count before the increment: 0 on the first call, 1 on the second. The atomic step
// gives calls running at once different numbers.
HRESULT CCBrenkHWDB::Test(INT* value)
{
    if (!value)
        return E_POINTER;
    *value = m_counter.fetch_add(1);
    return S_OK;
}

HRESULT CCBrenkHWDB::setXMLSchemaPath(BSTR schemaPath)
{
    // Without the lock two clients calling first at the same moment could both find no query
    // object and each build a store, and one of the two would be lost.
    std::lock_guard lock(m_folderMutex);
    if (m_relations.load())
        return S_OK;  // the first client's folder holds
    try {
        // The store is built from this member. After a failure it keeps the refused folder until
        // the next attempt overwrites it.
        m_folder = CComBSTR(schemaPath ? schemaPath : L"");
        auto* store = new CBrenkXMLMsg(m_folder);
        CBrenkHWDBTableRelations* relations;
        try {
            // The query object does not own the store, so if its constructor throws, the store has
            // to be deleted here before the error goes on.
            relations = new CBrenkHWDBTableRelations(store);
        } catch (...) {
            delete store;
            throw;
        }
        m_store = store;
        // Stored last, once both objects are complete, because queries may start the moment this
        // pointer is visible. It does not change again before the destructor.
        m_relations.store(relations, std::memory_order_release);
        return S_OK;
    } catch (...) {
        // The store refuses an empty or missing folder; a later call may
        // name another.
        return E_FAIL;
    }
}

HRESULT CCBrenkHWDB::getModulInformation(E_IF_ZV7MODUL_TYPE eModulType, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                         ULONG* position, PQ_IF_ZV7ModulInfo* ModulInfo)
{
    // position is read as well as written, so it is checked like the record. It goes to the query
    // as the client's own pointer: what the query writes there stays even if the copy into
    // ModulInfo then fails.
    if (!position || !ModulInfo)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        T_ZV7_MODULINFO info;
        // The conversion runs only after the query has answered true. ModulInfo is first touched
        // there, so it keeps its old contents when nothing was found.
        return q.getModulInformation(eModulType, eLanguage, position, &info) && m_convert.ToModulInfo(info, ModulInfo);
    });
}

HRESULT CCBrenkHWDB::getModulInformationByModulID(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                  PQ_IF_ZV7ModulInfo* ModulInfo)
{
    if (!ModulInfo)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        T_ZV7_MODULINFO info;
        return q.getModulInformationByModulID(modulID, eLanguage, &info) && m_convert.ToModulInfo(info, ModulInfo);
    });
}

HRESULT CCBrenkHWDB::isProfibusKPX(LONG modulID, VARIANT_BOOL* isPBDtm)
{
    if (!isPBDtm)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        // VARIANT_TRUE is -1, not 1. The flag is therefore translated by hand, as a plain
        // conversion from bool would give a client that compares with VARIANT_TRUE the wrong
        // answer.
        bool flag = false;
        if (!q.isProfibusKPX(modulID, &flag))
            return false;
        *isPBDtm = flag ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    });
}

HRESULT CCBrenkHWDB::getRegisterCoilRanges(LONG modulID, ULONG* input, ULONG* output)
{
    if (!input || !output)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        // Both numbers go through locals, so the client's variables stay as they were when the
        // query fails.
        ULONG in = 0;
        ULONG out = 0;
        if (!q.getRegisterCoilRanges(modulID, &in, &out))
            return false;
        *input = in;
        *output = out;
        return true;
    });
}

HRESULT CCBrenkHWDB::getModulSignalsToPrint(LONG modulID, LONG* signalsToPrint)
{
    if (!signalsToPrint)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        LONG value = 0;
        // The assignment runs only after a true answer, and the comma drops its value: a result of
        // 0 is still an answer and gives S_OK.
        return q.getModulSignalsToPrint(modulID, &value) && ((*signalsToPrint = value), true);
    });
}

HRESULT CCBrenkHWDB::getModulHartChannels(LONG modulID, LONG* hartChannels)
{
    if (!hartChannels)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        LONG value = 0;
        // As in getModulSignalsToPrint, a value of 0 gives S_OK; only a false answer from the
        // query gives E_FAIL.
        return q.getModulHartChannels(modulID, &value) && ((*hartChannels = value), true);
    });
}

HRESULT CCBrenkHWDB::getModulInformationByHardwareID(LONG hardwareID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                     PQ_IF_ZV7ModulInfo* ModulInfo)
{
    if (!ModulInfo)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        T_ZV7_MODULINFO info;
        return q.getModulInformationByHardwareID(hardwareID, eLanguage, &info) &&
               m_convert.ToModulInfo(info, ModulInfo);
    });
}

HRESULT CCBrenkHWDB::getModulConfigInformation(LONG modulID, PQ_IF_ZV7ConfigInfo* ConfigInfo)
{
    if (!ConfigInfo)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        // The braces zero the record, so a field the query leaves alone reaches the client as zero
        // and not as leftover stack contents.
        PQ_IF_ZV7ConfigInfo info{};
        return q.getModulConfigInformation(modulID, &info) && m_convert.ToConfigInfo(info, ConfigInfo);
    });
}

HRESULT CCBrenkHWDB::getModulConfigInformationBMCP(LONG modulID, T__IFZV7_CONFIG_BMCP_MODULE* ModulConf)
{
    if (!ModulConf)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        T_ZV7_BMCP_MODULE info;
        // ToBMCPModule refuses only a null target, which is excluded above, so a false result here
        // comes from the query.
        return q.getModulConfigInformationBMCP(modulID, &info) && m_convert.ToBMCPModule(info, ModulConf);
    });
}

// Serves the queries that take an id, a language and a position and fill a T_ZV7_VALUE; the member
// pointer says which one to run. If the copy fails midway, ToValue has already freed its parts, so
// the client has nothing to release after E_FAIL.
template <class Record>
HRESULT CCBrenkHWDB::ValueAt(bool (CBrenkHWDBTableRelations::*query)(LONG, LONG, ULONG, T_ZV7_VALUE*), LONG id,
                             E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, Record* out)
{
    if (!out)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        T_ZV7_VALUE value;
        return (q.*query)(id, eLanguage, position, &value) && m_convert.ToValue(value, out);
    });
}

HRESULT CCBrenkHWDB::getParameterInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG index,
                                             PQ_IF_ZV7_VALUE* ParamInfo)
{
    return ValueAt(&CBrenkHWDBTableRelations::getParameterInformation, modulID, eLanguage, index, ParamInfo);
}

HRESULT CCBrenkHWDB::getSignalParameterInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                                   PQ_IF_ZV7_VALUE* ParamInfo)
{
    return ValueAt(&CBrenkHWDBTableRelations::getSignalParameterInformation, signalID, eLanguage, position, ParamInfo);
}

HRESULT CCBrenkHWDB::TwoTexts(bool (CBrenkHWDBTableRelations::*query)(LONG, LONG, CComBSTR&, CComBSTR&), LONG id,
                              E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* first, BSTR* second)
{
    if (!first || !second)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        CComBSTR a;
        CComBSTR b;
        if (!(q.*query)(id, eLanguage, a, b))
            return false;
        // The first copy is held back until the second one exists. If the second fails, the first
        // is freed and neither out pointer has been written.
        BSTR textA = NewText(a);
        try {
            *second = NewText(b);
        } catch (...) {
            ::SysFreeString(textA);
            // Passed on so that Ask turns it into E_FAIL.
            throw;
        }
        *first = textA;
        return true;
    });
}

HRESULT CCBrenkHWDB::getParameterName(LONG paramhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* currentname,
                                      BSTR* currenttooltip)
{
    // Both pointers are required: a client that wants only the name still has to pass one for the
    // tool tip, and must free both texts.
    return TwoTexts(&CBrenkHWDBTableRelations::getParameterName, paramhandle, eLanguage, currentname, currenttooltip);
}

HRESULT CCBrenkHWDB::getDiagnoseName(LONG diaghandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* currentname,
                                     BSTR* currenttooltip)
{
    return TwoTexts(&CBrenkHWDBTableRelations::getDiagnoseName, diaghandle, eLanguage, currentname, currenttooltip);
}

HRESULT CCBrenkHWDB::getSignalName(LONG signalhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* currentname,
                                   BSTR* currenttooltip)
{
    return TwoTexts(&CBrenkHWDBTableRelations::getSignalName, signalhandle, eLanguage, currentname, currenttooltip);
}

HRESULT CCBrenkHWDB::getChoiceInformation(LONG allowedListRef, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                          PQ__IF_ZV7Choice* choice)
{
    if (!choice)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        T_ZV7_CHOICE info;
        return q.getChoiceInformation(allowedListRef, eLanguage, position, &info) && m_convert.ToChoice(info, choice);
    });
}

template <class Query>
HRESULT CCBrenkHWDB::NumberAndText(LONG* number, BSTR* text, Query&& query)
{
    if (!number || !text)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        LONG found = 0;
        CComBSTR foundText;
        // The text is copied before the number is stored, because NewText can throw; in that case
        // neither output has changed.
        if (!query(q, &found, foundText))
            return false;
        *text = NewText(foundText);
        *number = found;
        return true;
    });
}

HRESULT CCBrenkHWDB::getChoiceInformationByValue(LONG allowedListRef, LONG value, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                 LONG* choicehandle, BSTR* choicestring)
{
    return NumberAndText(choicehandle, choicestring, [&](CBrenkHWDBTableRelations& q, LONG* handle, CComBSTR& text) {
        // The value stands before the language here, unlike in the position queries. Both arrive
        // as LONG, so swapped arguments would still compile.
        return q.getChoiceInformationByValue(allowedListRef, value, eLanguage, handle, text);
    });
}

HRESULT CCBrenkHWDB::getKPXStateByValue(BYTE state, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* statestring)
{
    if (!statestring)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        CComBSTR text;
        // The comma matters here as well: the copied pointer is null for a null text, and without
        // the added true that would turn a found state into E_FAIL.
        return q.getKPXStateByValue(state, eLanguage, text) && ((*statestring = NewText(text)), true);
    });
}

HRESULT CCBrenkHWDB::getSignalInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                          PQ_IF_ZV7_VALUE* SignalInfo)
{
    return ValueAt(&CBrenkHWDBTableRelations::getSignalInformation, modulID, eLanguage, position, SignalInfo);
}

HRESULT CCBrenkHWDB::getSignalNumber(LONG modulID, LONG signalNumber, LONG* signalhandle)
{
    if (!signalhandle)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        LONG handle = 0;
        // The answer is judged by the query's result and not by the handle, so a handle of 0 is
        // passed on with S_OK.
        return q.getSignalNumber(modulID, signalNumber, &handle) && ((*signalhandle = handle), true);
    });
}

HRESULT CCBrenkHWDB::getSignalHandle(LONG modulID, ULONG position, LONG* signalhandle)
{
    if (!signalhandle)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        LONG handle = 0;
        return q.getSignalHandle(modulID, position, &handle) && ((*signalhandle = handle), true);
    });
}

HRESULT CCBrenkHWDB::getDiagnoseInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                            PQ_IF_ZV7_VALUE* DiagInfo)
{
    return ValueAt(&CBrenkHWDBTableRelations::getDiagnoseInformation, modulID, eLanguage, position, DiagInfo);
}

HRESULT CCBrenkHWDB::getSignalDiagnoseInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                                  PQ_IF_ZV7_VALUE* DiagInfo)
{
    // The id is that of a signal here and of a module in getDiagnoseInformation. Both are LONG and
    // both queries have the same signature, so the compiler does not notice a mix-up.
    return ValueAt(&CBrenkHWDBTableRelations::getSignalDiagnoseInformation, signalID, eLanguage, position, DiagInfo);
}

HRESULT CCBrenkHWDB::getOperationMode(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                      PQ__IF_ZV7OperationMode* Mode)
{
    if (!Mode)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        T_ZV7_OPERATIONMODE mode;
        // E_FAIL stands for a position without an entry as well as for a failed copy, so a client
        // counting positions upwards stops on either.
        return q.getOperationMode(modulID, eLanguage, position, &mode) && m_convert.ToOperationMode(mode, Mode);
    });
}

HRESULT CCBrenkHWDB::getAllowedValueInformation(LONG choicehandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, LONG* rawval,
                                                BSTR* choicestring)
{
    return NumberAndText(rawval, choicestring, [&](CBrenkHWDBTableRelations& q, LONG* raw, CComBSTR& text) {
        // raw is a local of NumberAndText, so rawval changes only once the text has been copied
        // too.
        return q.getAllowedValueInformation(choicehandle, eLanguage, raw, text);
    });
}

HRESULT CCBrenkHWDB::getDatabaseReleaseNotesInformation(PQ__IF_ZV7DBVersion* dbversion)
{
    if (!dbversion)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        T_ZV7_DBVERSION version;
        // On success sDBVersion belongs to the client, which has to free it.
        return q.getDatabaseReleaseNotesInformation(&version) && m_convert.ToDBVersion(version, dbversion);
    });
}

HRESULT CCBrenkHWDB::getText(LONG textID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* text)
{
    if (!text)
        return E_POINTER;
    return Ask([&](CBrenkHWDBTableRelations& q) {
        CComBSTR found;
        // NewText throws before the assignment takes place, so *text keeps its old value when
        // memory runs out.
        return q.getText(textID, eLanguage, found) && ((*text = NewText(found)), true);
    });
}
