#include "dlgs/tests/support/FakeBrenkDtm.h"

namespace dlgstest {

std::string Narrow(BSTR text)
{
    std::string out;
    for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

void FakeBrenkDtm::Log(const std::string& entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.push_back(entry);
}

std::vector<std::string> FakeBrenkDtm::LogEntries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_log;
}

void FakeBrenkDtm::ClearLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
}

HRESULT FakeBrenkDtm::QueryInterface(REFIID riid, void** ppv)
{
    if ((!offerGUIInterface && riid == IID_IPQ_GUIInterface) || (!offerProperties && riid == IID_IBRENK_Properties)) {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
}

HRESULT FakeBrenkDtm::registerGUI(BSTR invokeId, LONG functionId, IPQ_GUIEvent* eventSink)
{
    Log("registerGUI " + Narrow(invokeId) + " " + std::to_string(functionId));
    if (registerResult == S_OK)
        sink = eventSink;
    return registerResult;
}

HRESULT FakeBrenkDtm::unregisterGUI(BSTR invokeId)
{
    Log("unregisterGUI " + Narrow(invokeId));
    if (unregisterResult == S_OK)
        sink.Release();
    return unregisterResult;
}

HRESULT FakeBrenkDtm::closeGUI(BSTR invokeId)
{
    Log("closeGUI " + Narrow(invokeId));
    return S_OK;
}

HRESULT FakeBrenkDtm::getContainer(IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = container;
    if (*out)
        (*out)->AddRef();
    return containerResult;
}

HRESULT FakeBrenkDtm::getLanguage(LONG* out)
{
    if (!out)
        return E_POINTER;
    *out = language;
    return S_OK;
}

HRESULT FakeBrenkDtm::getSystemTag(BSTR* systemTag)
{
    if (!systemTag)
        return E_POINTER;
    *systemTag = SysAllocString(L"KPX1");
    return S_OK;
}

HRESULT FakeBrenkDtm::getStatus(LONG functionId, T_IF_STATUS* status)
{
    Log("getStatus " + std::to_string(functionId));
    if (!status)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    *status = statuses.front();
    if (statuses.size() > 1)
        statuses.pop_front();
    return statusResult;
}

HRESULT FakeBrenkDtm::getText(LONG textId, T_IF_TEXT* text)
{
    if (!text)
        return E_POINTER;
    const auto it = texts.find(textId);
    text->status = it != texts.end() ? 1 : 0;
    text->text = it != texts.end() ? SysAllocString(it->second.c_str()) : nullptr;
    return S_OK;
}

HRESULT FakeBrenkDtm::lockDataSet(VARIANT_BOOL* locked)
{
    Log("lockDataSet");
    if (!locked)
        return E_POINTER;
    *locked = grantLock ? VARIANT_TRUE : VARIANT_FALSE;
    if (grantLock)
        ++locks;
    return S_OK;
}

HRESULT FakeBrenkDtm::unlockDataSet(VARIANT_BOOL* unlocked)
{
    Log("unlockDataSet");
    if (!unlocked)
        return E_POINTER;
    *unlocked = locks > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    if (locks > 0)
        --locks;
    return S_OK;
}

}  // namespace dlgstest
