/*
 * Carries out single requests about process channels on a child DTM named by its system tag. Each
 * public method checks its out pointers where it has them, then gives CallChild a lambda that
 * makes the interface calls and copies the answers out. CallChild lends the child, fetches the
 * private online interface, runs the lambda and hands the child back. Exceptions become false in
 * the public methods or in GetChannelText.
 */
#include "dtmcore/CGRTProcessChannelHandler.h"

#include "dtmcore/CLentDtm.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"

CGRTProcessChannelHandler::CGRTProcessChannelHandler(CDtmProperties* const* properties) : m_properties(properties) { }

CGRTProcessChannelHandler::~CGRTProcessChannelHandler() = default;

// The lambda runs only with a non-null interface, which is valid just for the duration of the call
// and must not be kept.
bool CGRTProcessChannelHandler::CallChild(const CComBSTR& childTag,
                                          const std::function<bool(IBRENK_PrivateOnlineAccess*)>& call)
{
    CComPtr<IFrameTopology> topology = CLentDtm::TopologyOf(m_properties ? *m_properties : nullptr);
    if (!topology)
        return false;
    CLentDtm child(topology, childTag);
    if (!child.Lend()) {
        child.HandBack();
        return false;
    }
    bool result = false;
    CComPtr<IBRENK_PrivateOnlineAccess> access;
    if (child.Object()->QueryInterface(IID_IBRENK_PrivateOnlineAccess, reinterpret_cast<void**>(&access)) == S_OK &&
        access)
        result = call(access);
    // access lives in the same scope as the loan, so it is released by hand before the child goes
    // back to the frame.
    access.Release();
    // An unconfirmed hand-back gives false although the lambda may already have filled the out
    // values.
    if (!child.HandBack())
        result = false;
    return result;
}

bool CGRTProcessChannelHandler::GetChannelNames(CComBSTR childTag, std::vector<CComBSTR>* names)
{
    try {
        if (!names)
            return false;
        return CallChild(childTag, [&](IBRENK_PrivateOnlineAccess* access) {
            names->clear();
            bool answered = false;
            // The first call asks with VARIANT_TRUE to start the list, later ones with
            // VARIANT_FALSE. For three channels, calls one to three bring a name with more set;
            // the fourth clears more, and its name is not added.
            for (ULONG call = 0; call < MaxNameCalls; ++call) {
                BSTR name = nullptr;
                // Preset to false, so a child that fails without writing more ends the walk.
                VARIANT_BOOL more = VARIANT_FALSE;
                if (access->getProcessChannel(call == 0 ? VARIANT_TRUE : VARIANT_FALSE, &name, &more) == S_OK)
                    answered = true;
                CComBSTR taken;
                taken.Attach(name);
                if (more == VARIANT_FALSE)
                    return answered;
                names->push_back(taken);
            }
            // Reached when the child still reports more after MaxNameCalls calls; the names
            // collected so far stay in the list.
            return false;
        });
    } catch (...) {
        return false;
    }
}

// method selects which text getter of the child is called. text changes only on S_OK.
bool CGRTProcessChannelHandler::GetChannelText(const CComBSTR& childTag, LONG channel, TextMethod method,
                                               CComBSTR* text)
{
    try {
        if (!text)
            return false;
        return CallChild(childTag, [&](IBRENK_PrivateOnlineAccess* access) {
            BSTR answer = nullptr;
            const HRESULT hr = (access->*method)(channel, &answer);
            // Taken over before the result is checked, so a text that comes with a failure is
            // freed as well.
            CComBSTR taken;
            taken.Attach(answer);
            if (hr != S_OK)
                return false;
            *text = taken;
            return true;
        });
    } catch (...) {
        return false;
    }
}

bool CGRTProcessChannelHandler::GetChannelByIndex(CComBSTR childTag, LONG channel, CComBSTR* name)
{
    return GetChannelText(childTag, channel, &IBRENK_PrivateOnlineAccess::getProcessChannelByIndex, name);
}

bool CGRTProcessChannelHandler::GetChannelDescription(CComBSTR childTag, LONG channel, CComBSTR* document)
{
    return GetChannelText(childTag, channel, &IBRENK_PrivateOnlineAccess::getProcessChannelDescription, document);
}

bool CGRTProcessChannelHandler::GetChannelCount(CComBSTR childTag, LONG* count)
{
    try {
        if (!count)
            return false;
        return CallChild(childTag, [&](IBRENK_PrivateOnlineAccess* access) {
            LONG answer = 0;
            if (access->getProcessChannelCount(&answer) != S_OK)
                return false;
            *count = answer;
            return true;
        });
    } catch (...) {
        return false;
    }
}

bool CGRTProcessChannelHandler::InitChannels(CComBSTR childTag, LONG inputBitOffset, LONG outputBitOffset,
                                             LONG alarmBitOffset)
{
    try {
        return CallChild(childTag, [&](IBRENK_PrivateOnlineAccess* access) {
            return access->initProcessChannels(inputBitOffset, outputBitOffset, alarmBitOffset) == S_OK;
        });
    } catch (...) {
        return false;
    }
}

bool CGRTProcessChannelHandler::GetDataLengths(CComBSTR childTag, LONG* inputLength, LONG* outputLength,
                                               LONG* alarmLength)
{
    try {
        if (!inputLength || !outputLength || !alarmLength)
            return false;
        return CallChild(childTag, [&](IBRENK_PrivateOnlineAccess* access) {
            // Collected in locals so that a failed call leaves all three out values unchanged.
            LONG input = 0, output = 0, alarm = 0;
            if (access->getProcessDataLengths(&input, &output, &alarm) != S_OK)
                return false;
            *inputLength = input;
            *outputLength = output;
            *alarmLength = alarm;
            return true;
        });
    } catch (...) {
        return false;
    }
}

bool CGRTProcessChannelHandler::SetChannelProtected(CComBSTR childTag, LONG channel, LONG flag)
{
    try {
        return CallChild(childTag, [&](IBRENK_PrivateOnlineAccess* access) {
            // VARIANT_TRUE is -1, so passing it as flag gives VARIANT_FALSE; callers must pass the
            // number 1.
            return access->setChannelProtected(channel, flag == 1 ? VARIANT_TRUE : VARIANT_FALSE) == S_OK;
        });
    } catch (...) {
        return false;
    }
}
