// An I/O-module DTM as its central module sees it below a slot channel:
// the child half of the private online interface and of the properties
// interface, and the save request, answering what the test sets and
// logging every call ("getConfigBlock", "getProcessChannel -1", ...).
// The parent halves answer E_NOTIMPL, as a real I/O module's do.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/fdt/IBRENK_Properties2.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace dtmcore_test {

// A test fills the public script fields, hands the object to the code under test and then reads
// the log and the recorded arguments. The child methods pass through Enter, which logs, runs the
// hook and may give a scripted failure. Only the log is guarded by the mutex; script, recorded
// arguments and cursors are not, so a test should not change them while another thread is calling.
class FakeIOModuleDtm final
    : public zv7::com::ComObject<FakeIOModuleDtm, zv7::com::DispatchImpl<IBRENK_PrivateOnlineAccess>,
                                 zv7::com::DispatchImpl<IBRENK_Properties>,
                                 zv7::com::DispatchImpl<IBRENK_Properties2>> {
public:
    // May hold more lines than the interface record has room for; getModulLabel then reports the
    // full count but fills only the lines that fit.
    struct Label {
        LONG slot = 0;
        std::wstring header;
        std::vector<std::wstring> lines;
    };
    struct SignalRow {
        LONG signal = 0;
        std::wstring tag;
        // false: a row that is no signal (found 0).
        bool isSignal = true;
    };

    // --- the script --------------------------------------------------------------
    BYTE configBlock[ZV7_IF_CONFIG_BLOCK_BYTES] = {0x21, 7, 4, 2, 0, 1};
    // Handed out by getParameterBlock. What setParameterBlock receives goes to lastParameterBlock
    // and does not change this block.
    BYTE parameterBlock[ZV7_IF_PARAMETER_BLOCK_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // Serves both ways of asking for names, by cursor and by index. It may differ in length from
    // channelDocuments, so that a test can script a module whose lists do not match.
    std::vector<std::wstring> channelNames;
    // One FDT channel document per channel.
    std::vector<std::wstring> channelDocuments;
    LONG inputLength = 0, outputLength = 0, alarmLength = 0;
    Label label;
    std::vector<SignalRow> signalRows;
    // Two bytes are given and the count is 2; a test that changes one must keep the other in step.
    T_IF_BMCP_CONFIG bmcp{{0x42, 0x13}, 2};
    T_IF_REGISTER_COIL_RANGES ranges{8, 4};
    LONG moduleId = 0;
    std::wstring typeNumber = L"ZV7 GRT";
    // Methods answering this instead of their own answer.
    std::map<std::string, HRESULT> failing;
    // Refused interfaces.
    bool offerOnlineAccess = true;
    // Refuses IBRENK_Properties alone; IBRENK_Properties2 is still offered when this is false.
    bool offerProperties = true;
    // Runs inside every logged call, after logging.
    std::function<void(const std::string& method)> during;

    // --- what happened -------------------------------------------------------------
    std::vector<std::string> Log() const
    {
        // Returns a copy made under the lock, so a test can walk through it while calls keep
        // arriving.
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_log;
    }
    // Counts a method with whatever argument it was logged. The space in the comparison keeps
    // "getProcessChannel" from also counting "getProcessChannelCount", while "getProcessChannel
    // -1" counts just the calls with that argument.
    size_t Count(const std::string& method) const
    {
        const auto log = Log();
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& entry) {
            return entry == method || entry.rfind(method + " ", 0) == 0;
        }));
    }
    // Clears the log only. The recorded arguments and the two cursors stay as they are.
    void ClearLog()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_log.clear();
    }
    // These hold the latest call's arguments and are overwritten by the next one, whereas
    // protectedCalls and takenRows grow with each call.
    std::vector<BYTE> lastConfigBlock, lastParameterBlock;
    std::vector<LONG> lastOffsets, lastStarts;
    std::vector<std::pair<LONG, SHORT>> protectedCalls;
    std::vector<std::wstring> takenRows;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if ((riid == IID_IBRENK_PrivateOnlineAccess && !offerOnlineAccess) ||
            (riid == IID_IBRENK_Properties && !offerProperties)) {
            // COM asks for a null result pointer together with E_NOINTERFACE, so that a caller
            // does not go on with an old value.
            if (ppv)
                *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The qualified name calls the base class; without it the method would call itself.
        return ComObject::QueryInterface(riid, ppv);
    }

    // --- IBRENK_PrivateOnlineAccess, child half -----------------------------------------
    HRESULT getConfigBlock(BYTE block[ZV7_IF_CONFIG_BLOCK_BYTES]) override
    {
        // The block is left untouched when a failure is scripted. Any code but S_OK counts as one,
        // so a scripted S_FALSE also returns without an answer.
        if (const auto hr = Enter("getConfigBlock"); hr != S_OK)
            return hr;
        std::copy(std::begin(configBlock), std::end(configBlock), block);
        return S_OK;
    }
    HRESULT getParameterBlock(BYTE block[ZV7_IF_PARAMETER_BLOCK_BYTES]) override
    {
        if (const auto hr = Enter("getParameterBlock"); hr != S_OK)
            return hr;
        std::copy(std::begin(parameterBlock), std::end(parameterBlock), block);
        return S_OK;
    }
    HRESULT setConfigBlock(const BYTE block[ZV7_IF_CONFIG_BLOCK_BYTES]) override
    {
        // Recorded before Enter, so the bytes are there for the hook and are kept even if the call
        // is scripted to fail.
        lastConfigBlock.assign(block, block + ZV7_IF_CONFIG_BLOCK_BYTES);
        return Enter("setConfigBlock");
    }
    HRESULT setParameterBlock(const BYTE block[ZV7_IF_PARAMETER_BLOCK_BYTES]) override
    {
        lastParameterBlock.assign(block, block + ZV7_IF_PARAMETER_BLOCK_BYTES);
        return Enter("setParameterBlock");
    }
    // As the I/O module answers: the name only with more -1, the call after
    // the last channel fails without touching more.
    HRESULT getProcessChannel(SHORT first, BSTR* channelName, VARIANT_BOOL* more) override
    {
        if (const auto hr = Enter("getProcessChannel " + std::to_string(first)); hr != S_OK)
            return hr;
        // With two names, -1 gives the first, the next call the second and a third call E_FAIL.
        // Values other than -1 just continue from the cursor. A scripted failure returns before
        // this line and so leaves the cursor where it was.
        if (first == -1)
            m_cursor = 0;
        if (m_cursor >= channelNames.size())
            return E_FAIL;
        *channelName = SysAllocString(channelNames[m_cursor++].c_str());
        *more = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT getProcessChannelDescription(LONG channel, BSTR* description) override
    {
        if (const auto hr = Enter("getProcessChannelDescription " + std::to_string(channel)); hr != S_OK)
            return hr;
        // Channels count from 0. An index without a document fails after it has been logged, and
        // the output is not written.
        if (channel < 0 || static_cast<size_t>(channel) >= channelDocuments.size())
            return E_FAIL;
        *description = SysAllocString(channelDocuments[static_cast<size_t>(channel)].c_str());
        return S_OK;
    }
    // Reports the longer list: with 3 names and 4 documents the count is 4, and asking for the
    // name at index 3 then fails while its document is found.
    HRESULT getProcessChannelCount(LONG* count) override
    {
        if (const auto hr = Enter("getProcessChannelCount"); hr != S_OK)
            return hr;
        *count = static_cast<LONG>(std::max(channelNames.size(), channelDocuments.size()));
        return S_OK;
    }
    HRESULT getProcessChannelByIndex(LONG index, BSTR* channelName) override
    {
        if (const auto hr = Enter("getProcessChannelByIndex " + std::to_string(index)); hr != S_OK)
            return hr;
        if (index < 0 || static_cast<size_t>(index) >= channelNames.size())
            return E_FAIL;
        *channelName = SysAllocString(channelNames[static_cast<size_t>(index)].c_str());
        return S_OK;
    }
    HRESULT initProcessChannels(LONG input, LONG output, LONG alarm) override
    {
        // The three offsets are not part of the log entry; a test reads them here, in the order
        // input, output, alarm.
        lastOffsets = {input, output, alarm};
        return Enter("initProcessChannels");
    }
    HRESULT getProcessDataLengths(LONG* input, LONG* output, LONG* alarm) override
    {
        if (const auto hr = Enter("getProcessDataLengths"); hr != S_OK)
            return hr;
        *input = inputLength;
        *output = outputLength;
        *alarm = alarmLength;
        return S_OK;
    }
    HRESULT openFunction() override { return Enter("openFunction"); }
    HRESULT setChannelProtected(LONG channel, SHORT flag) override
    {
        // Flags are collected in call order, refused calls included, because the pair is stored
        // before Enter decides.
        protectedCalls.emplace_back(channel, flag);
        return Enter("setChannelProtected");
    }

    // --- IBRENK_Properties, child half ---------------------------------------------------
    HRESULT getModulLabel(VARIANT_BOOL first, T_IF_MODUL_LABEL* record, LONG* status) override
    {
        // VARIANT_TRUE is -1, so the first call is logged as "getModulLabel -1" and a following
        // one as "getModulLabel 0". The argument affects only the log; the same label is given
        // each time.
        if (const auto hr = Enter("getModulLabel " + std::to_string(first)); hr != S_OK)
            return hr;
        record->valid = 1;
        record->slot = label.slot;
        // With 20 lines this says 20 although the record carries texts for 16, so a reader has to
        // limit its loop by the array and not by this number.
        record->lineCount = static_cast<LONG>(label.lines.size());
        record->headerLine = SysAllocString(label.header.c_str());
        // The record holds 16 lines; the count says how many the module has.
        for (size_t line = 0; line < label.lines.size() && line < ZV7_IF_LABEL_LINES; ++line) {
            // Line numbers start at 1 while the array starts at 0.
            record->lines[line].number = static_cast<LONG>(line + 1);
            record->lines[line].text = SysAllocString(label.lines[line].c_str());
        }
        *status = 1;
        return S_OK;
    }
    HRESULT getSignalListEntry(VARIANT_BOOL first, T_IF_SIGNAL_LIST_ENTRY* entry, VARIANT_BOOL* found) override
    {
        if (const auto hr = Enter("getSignalListEntry " + std::to_string(first)); hr != S_OK)
            return hr;
        // Restarts only on exactly VARIANT_TRUE (-1); another non-zero value, such as 1, continues
        // from the cursor.
        if (first == VARIANT_TRUE)
            m_row = 0;
        *found = VARIANT_FALSE;
        // The end of the list is S_OK with found 0, not an error.
        if (m_row >= signalRows.size())
            return S_OK;
        const SignalRow& row = signalRows[m_row++];
        // The cursor has already moved on, so the next call gives the row behind this one. The
        // rows signal, no signal, signal answer 1, 0, 1 and then 0 for the end (VARIANT_TRUE shown
        // as 1), which means that found 0 alone does not mark the end.
        if (!row.isSignal)
            return S_OK;
        entry->signal = row.signal;
        entry->tag = SysAllocString(row.tag.c_str());
        *found = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT setSignalListEntry(T_IF_SIGNAL_LIST_ENTRY entry, VARIANT_BOOL* result) override
    {
        // Stored before Enter, so rows that are then refused show up too. A null tag is stored as
        // an empty text, because a std::wstring cannot be made from a null pointer.
        takenRows.push_back(entry.tag ? entry.tag : L"");
        if (const auto hr = Enter("setSignalListEntry"); hr != S_OK)
            return hr;
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT getModuleConfigBMCP(T_IF_BMCP_CONFIG* configuration) override
    {
        if (const auto hr = Enter("getModuleConfigBMCP"); hr != S_OK)
            return hr;
        *configuration = bmcp;
        return S_OK;
    }
    HRESULT getRegisterCoilRanges(T_IF_REGISTER_COIL_RANGES* answer) override
    {
        if (const auto hr = Enter("getRegisterCoilRanges"); hr != S_OK)
            return hr;
        *answer = ranges;
        return S_OK;
    }
    HRESULT setRegisterCoilStart(LONG inputStart, LONG outputStart) override
    {
        // Kept as input first, output second, also when the call is scripted to fail.
        lastStarts = {inputStart, outputStart};
        return Enter("setRegisterCoilStart");
    }
    HRESULT getModulInfo(ULONG slot, T_IF_MODUL_INFO* info, LONG* status) override
    {
        // The slot goes into the log entry only; the answer is the same for each slot.
        if (const auto hr = Enter("getModulInfo " + std::to_string(slot)); hr != S_OK)
            return hr;
        info->value1 = 1;
        info->moduleId = moduleId;
        // A new BSTR for each call, as the receiver of the record takes over its texts.
        info->typeNumber = SysAllocString(typeNumber.c_str());
        *status = 1;
        return S_OK;
    }
    // IBRENK_Properties2 (and the parent half of the online interface, never called).
    HRESULT requestSave() override { return Enter("requestSave"); }

    // --- the parent halves ---------------------------------------------------------------
    HRESULT isChangeIDChanged(USHORT*, USHORT*) override { return E_NOTIMPL; }
    // These methods answer without going through Enter, so they leave no log entry, and neither
    // the hook nor a scripted failure reaches them.
    HRESULT commitChangeID(USHORT) override { return E_NOTIMPL; }
    HRESULT getNewChangeID(USHORT, LONG*) override { return E_NOTIMPL; }
    HRESULT isWriteAllowed(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getSlotCompareText(LONG, T_IF_COMPARE_TEXT*) override { return E_NOTIMPL; }
    HRESULT getModulErrorFlag(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getKPXStateFlag(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT startCyclicRead() override { return E_NOTIMPL; }
    HRESULT addClient(BSTR*) override { return E_NOTIMPL; }
    HRESULT removeClient(BSTR*) override { return E_NOTIMPL; }
    HRESULT stopCyclicRead() override { return E_NOTIMPL; }
    HRESULT getConnectionPicture(BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getAboutInfo(T_IF_ABOUT_INFO*) override { return E_NOTIMPL; }
    HRESULT getIMRecord(T_IF_IM_INFORMATION*, LONG*) override { return E_NOTIMPL; }
    HRESULT getComment(T_IF_COMMENT*) override { return E_NOTIMPL; }
    HRESULT setComment(T_IF_COMMENT) override { return E_NOTIMPL; }
    HRESULT getLabelSettings(T_IF_LABEL_SETTINGS*) override { return E_NOTIMPL; }
    HRESULT setLabelSettings(T_IF_LABEL_SETTINGS) override { return E_NOTIMPL; }
    HRESULT getStatus(LONG, T_IF_STATUS*) override { return E_NOTIMPL; }
    HRESULT getText(LONG, T_IF_TEXT*) override { return E_NOTIMPL; }
    HRESULT getDeviceInfo(T_IF_DEVICE_INFO*) override { return E_NOTIMPL; }
    HRESULT lockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT unlockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getSignalItem(BYTE, T_IF_SIGNAL_ITEM*) override { return E_NOTIMPL; }
    HRESULT invokeFunction(LONG) override { return E_NOTIMPL; }
    HRESULT requestUpload(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT requestDownload(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT isEthernet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT openSlotFunction(LONG) override { return E_NOTIMPL; }

private:
    // Logs the call, runs the test's hook and gives the scripted failure or S_OK.
    HRESULT Enter(const std::string& call)
    {
        {
            // The inner block releases the lock before the hook runs. A hook that reads Log or
            // Count, or calls another method of this object, would otherwise lock the same
            // non-recursive mutex twice.
            std::lock_guard<std::mutex> guard(m_mutex);
            m_log.push_back(call);
        }
        if (during)
            during(call);
        // Cuts off the argument: "getProcessChannel -1" becomes "getProcessChannel". Without a
        // space, find gives npos and the whole text is taken. Failures are therefore scripted by
        // method name and apply to each argument.
        const std::string method = call.substr(0, call.find(' '));
        // Looked up after the hook has run, so a hook can still add or remove a failure for the
        // very call it is watching.
        const auto it = failing.find(method);
        return it == failing.end() ? S_OK : it->second;
    }

    // Mutable so that the const methods Log and Count can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
    // The position in channelNames and, below, the one in signalRows are kept apart, so the two
    // listings can be interleaved. Each belongs to the object and not to a caller, so two callers
    // walking the same list would take entries from each other.
    size_t m_cursor = 0;
    size_t m_row = 0;
};

}  // namespace dtmcore_test
