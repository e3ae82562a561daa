/*
 * Reads hardware descriptions from a database server running in another process and turns its COM
 * answers into the program's own records and texts, reporting success as a plain bool. The
 * constructor creates the server object and puts its interface into m_database, the registration
 * that the queries share. A query draws a reference from there through Ask, which releases it
 * again and turns an exception during the call into false. AskForRecord, AskForText and
 * AskForTwoTexts sit on top of Ask: they receive into raw storage, copy into the caller's
 * variables and give back what the server allocated. Only S_OK counts as an answer, so S_FALSE, a
 * success code in COM, also comes out as false. Without a registered interface a query answers
 * false.
 */
#include "dtmcore/CBrenkHWDBProxy.h"

#include "hwdb/CBrenkHWDBInterfaceProxy.h"
#include "hwdb/CBrenkIdlConvert.h"
#include "platform/com/ComRuntime.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Builds the caller's new record aside, starting from what the caller holds,
// and hands it over only whole: a copy that fails (a value that cannot be
// copied, no memory) answers false and leaves the caller's record as it was,
// never half filled.
template <class Target, class Fill>
bool CopyWhole(Target& target, Fill&& fill)
{
    // The order matters: the fill works on the staged copy alone, and the caller's record is
    // touched only by the move after the last copy has succeeded. If the third of five texts
    // cannot be copied, the two before it vanish together with the staged record.
    try {
        Target staged = target;
        fill(staged);
        target = std::move(staged);
        return true;
    } catch (...) {
        return false;
    }
}

// The target gets a copy of its own; the received text still belongs to whoever passed it in, and
// the callers free it afterwards. The old text is dropped before the copy is made, so a failure
// here would lose it. For that reason the callers hand in a staged text, not the caller's
// variable.
void AssignText(CComBSTR& target, BSTR received)
{
    target.Empty();
    target = received;
}

// The same for one text.
bool CopyText(CComBSTR& target, BSTR received)
{
    // Staging starts from an empty text, since nothing of the old one has to survive a success. No
    // exception leaves this function, which lets its callers free the received BSTR on the line
    // after the call without a handler of their own.
    try {
        CComBSTR staged;
        AssignText(staged, received);
        target = std::move(staged);
        return true;
    } catch (...) {
        return false;
    }
}

// With withValue false the two flags are still taken over, but vValue keeps what the target held
// before. CopyLimit uses this for bounds that are not valid.
void CopyItem(const PQ_IF_ZV7_VALUE_ITEM& source, T_VALUE_ITEM& target, bool withValue = true)
{
    target.bWriteable = static_cast<std::int8_t>(source.bWriteable);
    target.bVisible = static_cast<std::int8_t>(source.bVisible);
    if (withValue)
        target.vValue = source.vValue;
}

// The bounds' values count only when bValid is exactly 1. Example: the caller holds a lower bound
// of 5 and the record arrives with bValid 0; the target then has bValid 0 and the new writeable
// and visible flags, while the value 5 stays in place. Readers therefore have to check bValid
// before they use a bound.
void CopyLimit(const PQ_IF_ZV7_LIMIT& source, T_LIMIT_INFO& target)
{
    target.bValid = static_cast<std::int8_t>(source.bValid);
    const bool valid = source.bValid == 1;
    CopyItem(source.lower, target.lower, valid);
    CopyItem(source.upper, target.upper, valid);
}

}  // namespace

// The result of Connect is not looked at, so an object can exist without a database. Its queries
// then answer false, and Connect may be called again later.
CBrenkHWDBProxy::CBrenkHWDBProxy()
{
    Connect();
}

CBrenkHWDBProxy::~CBrenkHWDBProxy()
{
    Revoke();
}

// The marshaller is registered before the object is created, because CLSCTX_LOCAL_SERVER places
// the object in another process and its interface is reached through marshalling. An exception on
// the way is answered as not connected.
bool CBrenkHWDBProxy::Connect()
{
    try {
        CBrenkHWDBInterfaceProxy::RegisterMarshaller();
        ICBrenkHWDB* db = nullptr;
        if (CoCreateInstance(CLSID_CBrenkHWDB, nullptr, CLSCTX_LOCAL_SERVER, IID_ICBrenkHWDB,
                             reinterpret_cast<void**>(&db)) != S_OK ||
            !db)
            return false;
        // The reference from CoCreateInstance is ours and is released right after registering.
        // From then on the interface is reached only through m_database, and each user draws a
        // reference of its own.
        m_connected = Register(db);
        db->Release();
    } catch (...) {
        m_connected = false;
    }
    return m_connected;
}

// Leaves m_connected alone; Connect and the assignment set that flag themselves.
bool CBrenkHWDBProxy::Register(ICBrenkHWDB* db)
{
    return m_database.Register(db);
}

void CBrenkHWDBProxy::Revoke()
{
    m_database.Revoke();
}

CBrenkHWDBProxy& CBrenkHWDBProxy::operator=(const CBrenkHWDBProxy& other)
{
    if (this == &other)
        return *this;
    // GetInterface hands over a counted reference, so it is released below once the interface is
    // registered here as well. If the other object has no interface, this one ends up without a
    // registration too, because its own was revoked.
    ICBrenkHWDB* db = other.GetInterface();
    Revoke();
    m_connected = other.m_connected;
    if (db) {
        Register(db);
        db->Release();
    }
    return *this;
}

// A non-null result carries a reference that the caller must release, as Ask and the assignment
// do. Null means that nothing could be drawn from the registration.
ICBrenkHWDB* CBrenkHWDBProxy::GetInterface() const
{
    ICBrenkHWDB* db = nullptr;
    return m_database.GetInterface(&db) ? db : nullptr;
}

// The one way in which queries reach the database. The callable gets a borrowed interface that is
// good only until it returns, so it must neither release nor keep it.
template <class Call>
bool CBrenkHWDBProxy::Ask(Call&& call)
{
    ICBrenkHWDB* db = GetInterface();
    if (!db)
        return false;
    bool ok = false;
    // Exceptions are caught here and not further out, so that the Release below runs on this path
    // as well.
    try {
        ok = call(db);
    } catch (...) {
        ok = false;
    }
    db->Release();
    return ok;
}

void CBrenkHWDBProxy::InitValue(PQ_IF_ZV7_VALUE* value)
{
    // All zero is the empty record: null texts, VT_EMPTY values.
    std::memset(static_cast<void*>(value), 0, sizeof *value);
}

// Pattern for the records that carry server-allocated texts: copy first, then free the source
// whether or not the copy succeeded. The source is not const because Free works on it, and it must
// not be read afterwards.
bool CBrenkHWDBProxy::CopyModulInfo(PQ_IF_ZV7ModulInfo& source, T_ZV7_MODULINFO* target)
{
    const bool copied = CopyWhole(*target, [&](T_ZV7_MODULINFO& t) {
        AssignText(t.sModulName, source.sModulName);
        AssignText(t.sTypNumber, source.sTypNumber);
        t.uModulID = source.uModulID;
    });
    CBrenkIdlConvert::Free(&source);
    return copied;
}

// Assigned directly, with neither staging nor Free, since source and target have the same type
// here.
bool CBrenkHWDBProxy::CopyConfigInfo(const PQ_IF_ZV7ConfigInfo& source, PQ_IF_ZV7ConfigInfo* target)
{
    *target = source;
    return true;
}

bool CBrenkHWDBProxy::CopyBMCPModule(const T__IFZV7_CONFIG_BMCP_MODULE& source, T_ZV7_BMCP_MODULE* target)
{
    // The length comes from the server and is capped before memcpy uses it. A record that
    // announces ZV7_BMCP_CONFIG_SIZE + 10 bytes delivers ZV7_BMCP_CONFIG_SIZE, and the target's
    // dataLength reports that capped number. With a shorter record the bytes behind dataLength
    // keep their old content and must not be read.
    const ULONG length = std::min<ULONG>(source.dataLength, ZV7_BMCP_CONFIG_SIZE);
    std::memcpy(target->bmcpConfig, source.bmcpConfig, length);
    target->dataLength = length;
    return true;
}

bool CBrenkHWDBProxy::CopyChoice(PQ__IF_ZV7Choice& source, T_ZV7_CHOICE* target)
{
    const bool copied = CopyWhole(*target, [&](T_ZV7_CHOICE& t) {
        AssignText(t.name, source.name);
        t.uChoiceHandle = source.uChoiceHandle;
    });
    CBrenkIdlConvert::Free(&source);
    return copied;
}

// Two texts are copied here, so staging matters: if the second one fails, the caller does not see
// the new mode number next to the old type number.
bool CBrenkHWDBProxy::CopyOperationMode(PQ__IF_ZV7OperationMode& source, T_ZV7_OPERATIONMODE* target)
{
    const bool copied = CopyWhole(*target, [&](T_ZV7_OPERATIONMODE& t) {
        t.uMode = source.uMode;
        AssignText(t.sSubfamily, source.sSubfamily);
        AssignText(t.sTypNr, source.sTypNr);
        t.modulID = source.modulID;
        t.currentModulID = source.currentModulID;
    });
    CBrenkIdlConvert::Free(&source);
    return copied;
}

bool CBrenkHWDBProxy::CopyDBVersion(PQ__IF_ZV7DBVersion& source, T_ZV7_DBVERSION* target)
{
    const bool copied = CopyWhole(*target, [&](T_ZV7_DBVERSION& t) {
        t.uDBVersion = source.uDBVersion;
        AssignText(t.sDBVersion, source.sDBVersion);
    });
    CBrenkIdlConvert::Free(&source);
    return copied;
}

// The staged record starts as a copy of the caller's, so each part skipped below keeps the
// caller's earlier content instead of becoming empty. That concerns the values of invalid limits,
// the text of an invalid choice, the register text and the whole signal part. A caller that reuses
// one record for several positions has to go by the bValid flags.
bool CBrenkHWDBProxy::CopyValue(PQ_IF_ZV7_VALUE& source, T_ZV7_VALUE* target)
{
    const bool copied = CopyWhole(*target, [&](T_ZV7_VALUE& r) {
        r.bInsecure = static_cast<std::int8_t>(source.bInsecure);
        r.handle = source.handle;
        r.visible = static_cast<std::int8_t>(source.visible);
        r.bReadOnly = static_cast<std::int8_t>(source.bReadOnly);
        CopyItem(source.nr, r.nr);
        CopyItem(source.name, r.name);
        CopyItem(source.tooltip, r.tooltip);
        CopyItem(source.value, r.value);

        // The flag and both handles are taken over in any case; only the current text depends on
        // bValid being 1.
        r.choice.bValid = static_cast<std::int8_t>(source.choice.bValid);
        r.choice.uChoicelistHandle = source.choice.uChoicelistHandle;
        if (source.choice.bValid == 1)
            AssignText(r.choice.currentChoiceString, source.choice.currentChoiceString);
        r.choice.uCurrentChoiceHandle = source.choice.uCurrentChoiceHandle;

        r.mapping.eDatatyp = source.mapping.eDatatyp;
        r.mapping.uoffsetByteSB = source.mapping.uoffsetByteSB;
        r.mapping.uoffsetByteDP = source.mapping.uoffsetByteDP;
        r.mapping.uoffsetBit = source.mapping.uoffsetBit;
        r.mapping.ubitLen = source.mapping.ubitLen;

        CopyLimit(source.limit, r.limit);

        // A record without a signal part leaves the caller's signal part alone.
        const PQ_IF_ZV7_SIGNAL& s = source.signal;
        T_SIGNAL_INFO& t = r.signal;
        // The part left alone includes its own bValid: a record reused after an answer with a
        // signal still shows 1 there when the next answer has none. Since t refers into the staged
        // record, a failing copy in this block also discards everything copied above it.
        if (s.bValid == 1) {
            t.bValid = 1;
            AssignText(t.tag, s.tag);
            AssignText(t.note, s.note);
            AssignText(t.terminal, s.terminal);
            AssignText(t.typestring, s.typestring);
            AssignText(t.unit, s.unit);
            CopyItem(s.digiMin, t.digiMin);
            CopyItem(s.digiMax, t.digiMax);
            CopyItem(s.digi0, t.digi0);
            CopyItem(s.digi100, t.digi100);
            CopyItem(s.phys0, t.phys0);
            CopyItem(s.phys100, t.phys100);
            t.intValid = static_cast<std::int8_t>(s.intValid);
            t.registerCoil.bValid = static_cast<std::int8_t>(s.registerCoil.bValid);
            // The register text has a flag of its own inside the valid signal part. When it is not
            // 1, the flag is updated but the earlier text remains.
            if (s.registerCoil.bValid == 1)
                AssignText(t.registerCoil.registerCoil, s.registerCoil.registerCoil);
            CopyItem(s.messInt, t.messInt);
            CopyLimit(s.limitInt, t.limitInt);
            CopyItem(s.messPhys, t.messPhys);
            CopyLimit(s.limitPhys, t.limitPhys);
            t.checkbox = s.checkbox;
            t.checkboxSelected = s.checkboxSelected;
            t.output = static_cast<std::int8_t>(s.output);
            t.inputLen = s.inputLen;
            t.outputLen = s.outputLen;
            t.alarmLen = s.alarmLen;
        }
        r.icon = source.icon;
        // Only the version display is recognised; any other value the server sends, known or not,
        // becomes the number display.
        r.display = source.display == E_ZV7_VALUE_DISPLAY_VERSION ? E_ZV7_VALUE_DISPLAY_VERSION
                                                                  : E_ZV7_VALUE_DISPLAY_NUMBER;
    });
    CBrenkIdlConvert::Free(&source);
    return copied;
}

bool CBrenkHWDBProxy::setXMLSchemaPath(CComBSTR folder)
{
    return Ask([&](ICBrenkHWDB* db) { return db->setXMLSchemaPath(folder) == S_OK; });
}

// Received is the raw interface type and has to be named by the caller, while Target follows from
// the pointer. A null target is refused before the database is asked. The copy function runs only
// after S_OK and takes over the received record, including the duty to free what it holds.
template <class Received, class Target, class Call, class Copy>
bool CBrenkHWDBProxy::AskForRecord(Target* target, Call&& call, Copy&& copy)
{
    if (!target)
        return false;
    return Ask([&](ICBrenkHWDB* db) {
        Received received{};  // all zero: every value empty, every text null
        if (call(db, &received) != S_OK)
            return false;
        return copy(received, target);
    });
}

// Position goes to the database as the caller's own pointer, unlike in the queries that pass it by
// value. It lies outside the staging: if the record cannot be copied afterwards, whatever the call
// wrote to position stays.
bool CBrenkHWDBProxy::getModulInformation(E_IF_ZV7MODUL_TYPE eModulType, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                          ULONG* position, T_ZV7_MODULINFO* modulInfo)
{
    if (!position)
        return false;
    return AskForRecord<PQ_IF_ZV7ModulInfo>(
        modulInfo,
        [&](ICBrenkHWDB* db, auto* r) { return db->getModulInformation(eModulType, eLanguage, position, r); },
        &CopyModulInfo);
}

bool CBrenkHWDBProxy::getModulInformationByModulID(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                   T_ZV7_MODULINFO* modulInfo)
{
    return AskForRecord<PQ_IF_ZV7ModulInfo>(
        modulInfo, [&](ICBrenkHWDB* db, auto* r) { return db->getModulInformationByModulID(modulID, eLanguage, r); },
        &CopyModulInfo);
}

// The return value says whether the database answered, and the answer itself is in isPBDtm. A
// module whose flag is VARIANT_FALSE therefore gives true as the result and false in isPBDtm.
bool CBrenkHWDBProxy::isProfibusKPX(LONG modulID, bool* isPBDtm)
{
    if (!isPBDtm)
        return false;
    *isPBDtm = false;  // also when the call fails
    return Ask([&](ICBrenkHWDB* db) {
        // The comparison below accepts VARIANT_TRUE alone, which is -1; a flag of 1 would read as
        // false.
        VARIANT_BOOL flag = VARIANT_FALSE;
        if (db->isProfibusKPX(modulID, &flag) != S_OK)
            return false;
        *isPBDtm = flag == VARIANT_TRUE;
        return true;
    });
}

// Plain numbers are written by the call straight into the caller's variables, without staging.
// After a false result their content must not be relied on. The same holds for the other queries
// here that hand a LONG pointer through.
bool CBrenkHWDBProxy::getRegisterCoilRanges(LONG modulID, ULONG* input, ULONG* output)
{
    if (!input || !output)
        return false;
    return Ask([&](ICBrenkHWDB* db) { return db->getRegisterCoilRanges(modulID, input, output) == S_OK; });
}

bool CBrenkHWDBProxy::getModulSignalsToPrint(LONG modulID, LONG* signalsToPrint)
{
    if (!signalsToPrint)
        return false;
    return Ask([&](ICBrenkHWDB* db) { return db->getModulSignalsToPrint(modulID, signalsToPrint) == S_OK; });
}

bool CBrenkHWDBProxy::getModulHartChannels(LONG modulID, LONG* hartChannels)
{
    if (!hartChannels)
        return false;
    return Ask([&](ICBrenkHWDB* db) { return db->getModulHartChannels(modulID, hartChannels) == S_OK; });
}

bool CBrenkHWDBProxy::getModulInformationByHardwareID(LONG hardwareID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                      T_ZV7_MODULINFO* modulInfo)
{
    return AskForRecord<PQ_IF_ZV7ModulInfo>(
        modulInfo,
        [&](ICBrenkHWDB* db, auto* r) { return db->getModulInformationByHardwareID(hardwareID, eLanguage, r); },
        &CopyModulInfo);
}

bool CBrenkHWDBProxy::getModulConfigInformation(LONG modulID, PQ_IF_ZV7ConfigInfo* configInfo)
{
    return AskForRecord<PQ_IF_ZV7ConfigInfo>(
        configInfo, [&](ICBrenkHWDB* db, auto* r) { return db->getModulConfigInformation(modulID, r); },
        &CopyConfigInfo);
}

bool CBrenkHWDBProxy::getModulConfigInformationBMCP(LONG modulID, T_ZV7_BMCP_MODULE* modulConf)
{
    return AskForRecord<T__IFZV7_CONFIG_BMCP_MODULE>(
        modulConf, [&](ICBrenkHWDB* db, auto* r) { return db->getModulConfigInformationBMCP(modulID, r); },
        &CopyBMCPModule);
}

// The value queries differ only in the interface method, which arrives as a member pointer. The
// meaning of id depends on that method: getSignalInformation passes a module id,
// getSignalParameterInformation a signal id. Both are LONG, so the compiler does not notice a
// mix-up.
bool CBrenkHWDBProxy::AskForValue(ValueQuery query, LONG id, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                  T_ZV7_VALUE* out)
{
    return AskForRecord<PQ_IF_ZV7_VALUE>(
        out,
        [&](ICBrenkHWDB* db, PQ_IF_ZV7_VALUE* r) {
            InitValue(r);
            return (db->*query)(id, eLanguage, position, r);
        },
        &CopyValue);
}

bool CBrenkHWDBProxy::getParameterInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG index,
                                              T_ZV7_VALUE* paramInfo)
{
    return AskForValue(&ICBrenkHWDB::getParameterInformation, modulID, eLanguage, index, paramInfo);
}

bool CBrenkHWDBProxy::getSignalParameterInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                                    T_ZV7_VALUE* paramInfo)
{
    return AskForValue(&ICBrenkHWDB::getSignalParameterInformation, signalID, eLanguage, position, paramInfo);
}

bool CBrenkHWDBProxy::getSignalInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                           T_ZV7_VALUE* signalInfo)
{
    return AskForValue(&ICBrenkHWDB::getSignalInformation, modulID, eLanguage, position, signalInfo);
}

bool CBrenkHWDBProxy::getDiagnoseInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                             T_ZV7_VALUE* diagInfo)
{
    return AskForValue(&ICBrenkHWDB::getDiagnoseInformation, modulID, eLanguage, position, diagInfo);
}

bool CBrenkHWDBProxy::getSignalDiagnoseInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                                   T_ZV7_VALUE* diagInfo)
{
    return AskForValue(&ICBrenkHWDB::getSignalDiagnoseInformation, signalID, eLanguage, position, diagInfo);
}

// Name and tooltip change together or not at all, although they are two separate variables of the
// caller.
bool CBrenkHWDBProxy::AskForTwoTexts(TwoTextQuery query, LONG id, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& name,
                                     CComBSTR& tooltip)
{
    return Ask([&](ICBrenkHWDB* db) {
        BSTR a = nullptr;
        BSTR b = nullptr;
        if ((db->*query)(id, eLanguage, &a, &b) != S_OK)
            return false;
        // The name waits in stagedName until the tooltip is in place. If the first copy fails, the
        // second is not tried; if the second fails, CopyText has left tooltip as it was and name
        // is still untouched.
        CComBSTR stagedName;
        const bool copied = CopyText(stagedName, a) && CopyText(tooltip, b);
        if (copied)
            name = std::move(stagedName);
        // After S_OK both texts belong to this function and are freed on success and failure
        // alike. SysFreeString accepts null, so a text the server left out needs no check.
        SysFreeString(a);
        SysFreeString(b);
        return copied;
    });
}

bool CBrenkHWDBProxy::getParameterName(LONG paramhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& name,
                                       CComBSTR& tooltip)
{
    return AskForTwoTexts(&ICBrenkHWDB::getParameterName, paramhandle, eLanguage, name, tooltip);
}

bool CBrenkHWDBProxy::getDiagnoseName(LONG diaghandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& name,
                                      CComBSTR& tooltip)
{
    return AskForTwoTexts(&ICBrenkHWDB::getDiagnoseName, diaghandle, eLanguage, name, tooltip);
}

bool CBrenkHWDBProxy::getSignalName(LONG signalhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& name,
                                    CComBSTR& tooltip)
{
    return AskForTwoTexts(&ICBrenkHWDB::getSignalName, signalhandle, eLanguage, name, tooltip);
}

bool CBrenkHWDBProxy::getChoiceInformation(LONG allowedListRef, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                           T_ZV7_CHOICE* choice)
{
    return AskForRecord<PQ__IF_ZV7Choice>(
        choice,
        [&](ICBrenkHWDB* db, auto* r) { return db->getChoiceInformation(allowedListRef, eLanguage, position, r); },
        &CopyChoice);
}

// The callable fills a BSTR that this function then owns. The target receives its own copy and
// changes only if that copy succeeds, so the received text can be freed in either case.
template <class Call>
bool CBrenkHWDBProxy::AskForText(CComBSTR& target, Call&& call)
{
    return Ask([&](ICBrenkHWDB* db) {
        BSTR received = nullptr;
        if (call(db, &received) != S_OK)
            return false;
        const bool copied = CopyText(target, received);
        SysFreeString(received);
        return copied;
    });
}

// The handle is written directly by the call, the text only after a successful copy. On false the
// handle may already be changed while choicestring still holds the old text.
bool CBrenkHWDBProxy::getChoiceInformationByValue(LONG allowedListRef, LONG value, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                  LONG* choicehandle, CComBSTR& choicestring)
{
    if (!choicehandle)
        return false;
    return AskForText(choicestring, [&](ICBrenkHWDB* db, BSTR* text) {
        return db->getChoiceInformationByValue(allowedListRef, value, eLanguage, choicehandle, text);
    });
}

bool CBrenkHWDBProxy::getKPXStateByValue(BYTE state, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& statestring)
{
    return AskForText(statestring,
                      [&](ICBrenkHWDB* db, BSTR* text) { return db->getKPXStateByValue(state, eLanguage, text); });
}

// The signal number is the input and the answer is a handle. getSignalHandle delivers the same
// kind of answer but searches by position.
bool CBrenkHWDBProxy::getSignalNumber(LONG modulID, LONG signalNumber, LONG* signalhandle)
{
    if (!signalhandle)
        return false;
    return Ask([&](ICBrenkHWDB* db) { return db->getSignalNumber(modulID, signalNumber, signalhandle) == S_OK; });
}

bool CBrenkHWDBProxy::getSignalHandle(LONG modulID, ULONG position, LONG* signalhandle)
{
    if (!signalhandle)
        return false;
    return Ask([&](ICBrenkHWDB* db) { return db->getSignalHandle(modulID, position, signalhandle) == S_OK; });
}

bool CBrenkHWDBProxy::getOperationMode(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                       T_ZV7_OPERATIONMODE* mode)
{
    return AskForRecord<PQ__IF_ZV7OperationMode>(
        mode, [&](ICBrenkHWDB* db, auto* r) { return db->getOperationMode(modulID, eLanguage, position, r); },
        &CopyOperationMode);
}

// The counterpart of getChoiceInformationByValue: it starts from the choice handle and delivers
// the raw value with its text. Here rawval is the number written directly by the call.
bool CBrenkHWDBProxy::getAllowedValueInformation(LONG choicehandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, LONG* rawval,
                                                 CComBSTR& choicestring)
{
    if (!rawval)
        return false;
    return AskForText(choicestring, [&](ICBrenkHWDB* db, BSTR* text) {
        return db->getAllowedValueInformation(choicehandle, eLanguage, rawval, text);
    });
}

bool CBrenkHWDBProxy::getDatabaseReleaseNotesInformation(T_ZV7_DBVERSION* dbversion)
{
    return AskForRecord<PQ__IF_ZV7DBVersion>(
        dbversion, [&](ICBrenkHWDB* db, auto* r) { return db->getDatabaseReleaseNotesInformation(r); }, &CopyDBVersion);
}

bool CBrenkHWDBProxy::GetDatabaseRelease(T_ID_TEXT* release)
{
    if (!release)
        return false;
    // Ask catches only what happens during the query. The local record and the text assignments
    // below can also run out of memory, so they need this handler to answer false.
    try {
        T_ZV7_DBVERSION version;
        if (!getDatabaseReleaseNotesInformation(&version))
            return false;
        release->id = static_cast<LONG>(version.uDBVersion);
        // The server may leave the version text null. It is replaced by an allocated text, so that
        // readers of release->text do not meet a null pointer after a true result.
        release->text = version.sDBVersion.m_str ? version.sDBVersion : CComBSTR(L"");
        return true;
    } catch (...) {
        return false;
    }
}

bool CBrenkHWDBProxy::getText(LONG textID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& text)
{
    return AskForText(text, [&](ICBrenkHWDB* db, BSTR* received) { return db->getText(textID, eLanguage, received); });
}
