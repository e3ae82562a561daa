/*
 * Asks the user or the station something on behalf of the test DTM and reduces the outcome to a
 * bool. In the station exchange each request carries a new id, the channel calls back into a sink
 * that queues the answer, and the calling thread waits for the answer with that id. Sink and
 * functions share one non-recursive mutex, held to copy, queue or look up data but not across
 * calls to the channel, frame or dialog. Connect comes first, because the reference in its answer
 * goes into every later request.
 */
#include "frame/tests/testdtm/TestDtmStationFunctions.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/com/CComBSTR.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Guid.h"
#include "platform/com/Utf8.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFrameDialog.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/ui/FileDialog.h"

namespace zv7::frametest {

namespace {

// How long the DTM waits for one answer of its parent channel.
constexpr auto kAnswerWait = std::chrono::seconds(60);
// Leaves the FDT root element open; whoever appends a request must also append the closing tag.
constexpr const wchar_t* kDpv1Head =
    L"<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";

std::wstring Text(BSTR text)
{
    // The stored length is used, so embedded null characters survive; a null BSTR becomes an empty
    // string.
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// The value of an attribute in the first element of that name (prefixes
// ignored); enough for the few answers this DTM reads.
std::wstring AttributeOf(const std::wstring& document, const std::wstring& element, const std::wstring& attribute)
{
    // A closing tag yields an empty name here, because the slash right after the bracket ends it,
    // so it is passed over.
    for (std::size_t at = document.find(L'<'); at != std::wstring::npos; at = document.find(L'<', at + 1)) {
        const std::size_t end = document.find_first_of(L" \t\r\n/>", at + 1);
        if (end == std::wstring::npos)
            return {};
        std::wstring name = document.substr(at + 1, end - at - 1);
        const auto colon = name.find(L':');
        if (colon != std::wstring::npos)
            name = name.substr(colon + 1);
        if (name != element)
            continue;
        const std::size_t close = document.find(L'>', at);
        const std::wstring tag = document.substr(at, close == std::wstring::npos ? std::wstring::npos : close - at);
        // The leading space keeps a longer attribute name that merely ends in this one from
        // matching. A prefixed attribute does not match either; only element prefixes are ignored.
        const std::wstring key = L" " + attribute + L"=\"";
        const std::size_t found = tag.find(key);
        // The search ends at the first element of that name, even if a later one has the
        // attribute. Callers cannot tell a missing attribute from an empty one.
        if (found == std::wstring::npos)
            return {};
        const std::size_t start = found + key.size();
        const std::size_t stop = tag.find(L'"', start);
        return stop == std::wstring::npos ? std::wstring() : tag.substr(start, stop - start);
    }
    return {};
}

std::wstring NewId()
{
    GUID guid{};
    CoCreateGuid(&guid);
    std::wstring text = Text(CComBSTR(guid));
    // The text form of a GUID has 38 characters with its braces; taking 36 from position 1 drops
    // both.
    if (text.size() == 38)
        text = text.substr(1, 36);
    return text;
}

// The DTM's side of its parent channel: answers queued as they come.
class ChannelAnswers final
    : public zv7::com::ComObject<ChannelAnswers, zv7::com::DispatchImpl<IFdtCommunicationEvents>> {
public:
    struct Answer {
        std::wstring kind, id, document;
    };
    // Must be called before the channel gets this object, since every callback locks through the
    // shared state.
    void SetShared(std::shared_ptr<TestDtmShared> shared) { m_shared = std::move(shared); }

    // An abort names a connection reference, not an invoke id, so WaitFor matches it by kind.
    HRESULT OnAbort(BSTR reference) override { return Take(L"abort", reference, nullptr); }
    HRESULT OnConnectResponse(BSTR id, BSTR response) override { return Take(L"connect", id, response); }
    HRESULT OnDisconnectResponse(BSTR id, BSTR response) override { return Take(L"disconnect", id, response); }
    HRESULT OnTransactionResponse(BSTR id, BSTR response) override { return Take(L"transaction", id, response); }

    // The answer to that invoke id; empty kind when none came in time or
    // the DTM is being released.
    Answer WaitFor(const std::wstring& id)
    {
        std::unique_lock<std::mutex> guard(m_shared->lock);
        Answer found;
        // The queue is searched before the first sleep, so an answer that came during the request
        // call itself is not lost. It is also searched before the stop flag, so a queued answer
        // still wins during release. Answers to other ids stay queued.
        m_shared->stopped.wait_for(guard, kAnswerWait, [&] {
            for (auto it = m_answers.begin(); it != m_answers.end(); ++it)
                if (it->id == id || it->kind == L"abort") {
                    found = *it;
                    m_answers.erase(it);
                    return true;
                }
            return m_shared->stop;
        });
        return found;
    }

private:
    HRESULT Take(const wchar_t* kind, BSTR id, BSTR document)
    {
        {
            std::lock_guard<std::mutex> guard(m_shared->lock);
            m_answers.push_back({kind, Text(id), Text(document)});
        }
        m_shared->stopped.notify_all();
        return S_OK;
    }
    std::shared_ptr<TestDtmShared> m_shared;
    std::deque<Answer> m_answers;  // under the shared lock
};

// One transaction: the read answer's bytes ("error" for anything else),
// or nullopt when the channel refused it or never answered.
std::optional<std::wstring> Transact(IFdtCommunication& channel, ChannelAnswers& answers, const std::wstring& request)
{
    const std::wstring id = NewId();
    CComBSTR idText(id.c_str()), requestText(request.c_str());
    VARIANT_BOOL accepted = VARIANT_FALSE;
    // The shared lock must be free here: a channel that answers inside this call enters Take on
    // the same thread.
    if (channel.TransactionRequest(idText, requestText, &accepted) != S_OK || accepted != VARIANT_TRUE)
        return std::nullopt;
    const auto answer = answers.WaitFor(id);
    if (answer.kind != L"transaction")
        return std::nullopt;
    if (answer.document.find(L"ReadResponse") != std::wstring::npos)
        return AttributeOf(answer.document, L"CommunicationData", L"byteArray");
    // A successful write has no bytes to hand back, so it gives an empty string, distinct from
    // both "error" and nullopt.
    if (answer.document.find(L"WriteResponse") != std::wstring::npos)
        return std::wstring();
    return std::wstring(L"error");
}

std::wstring Record(const wchar_t* request, int index, const std::wstring& reference, const std::wstring& data = {})
{
    // The reference goes in unescaped, exactly as AttributeOf cut it from the connect answer,
    // where entities were not decoded either.
    std::wstring text = std::wstring(kDpv1Head) + L"<" + request + L" slot=\"0\" index=\"" + std::to_wstring(index) +
                        L"\" communicationReference=\"" + reference + L"\"";
    if (data.empty())
        return text + L"/></FDT>";
    return text + L"><fdt:CommunicationData byteArray=\"" + data + L"\"/></" + request + L"></FDT>";
}

void Report(IFrameEvents& events, const std::wstring& tag, const std::wstring& text)
{
    CComBSTR tagText(tag.c_str()), message(text.c_str());
    events.OnErrorMessage(tagText, message);
}

}  // namespace

bool AskToContinue(const std::shared_ptr<TestDtmShared>& shared)
{
    CComQIPtr<IFrameDialog> dialog(shared->Container());
    if (!dialog)
        return false;
    CComBSTR tag(shared->Tag().c_str());
    CComBSTR message(L"<FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
                     L"<FDTUserMessage messageType=\"messageQuestion\" messageButtons=\"buttonsYesNo\" "
                     L"messageDefault=\"buttonNo\" title=\"Test question\"><TextLine fdt:string=\"Continue?\"/>"
                     L"</FDTUserMessage></FDT>");
    CComBSTR answer;
    if (dialog->UserDialog(tag, message, &answer) != S_OK || !answer)
        return false;
    const std::wstring text = Text(answer);
    // Both attributes must match, so a yes with any other status counts as no.
    return AttributeOf(text, L"FDTUserMessage", L"resultMessage") == L"buttonYes" &&
           AttributeOf(text, L"FDTUserMessage", L"resultStatus") == L"ok";
}

// Blocks the caller: up to six answers are awaited, each for at most 60 seconds, so the waits
// alone can add up to six minutes.
bool ExchangeWithStation(const std::shared_ptr<TestDtmShared>& shared)
{
    CComPtr<IFdtCommunication> channel;
    {
        // The copy holds its own reference, so the channel outlives a ReleaseCommunication during
        // the exchange. The guard must end before Container() below, which takes the same mutex.
        std::lock_guard<std::mutex> guard(shared->lock);
        channel = shared->communication;
    }
    CComQIPtr<IFrameEvents> events(shared->Container());
    if (!channel || !events)
        return false;
    CComPtr<ChannelAnswers> answers(new ChannelAnswers);
    answers->SetShared(shared);

    const std::wstring connectId = NewId();
    CComBSTR id(connectId.c_str()), protocol(FDT_PROTOCOL_PROFIBUS_DPV1),
        request((std::wstring(kDpv1Head) + L"<ConnectRequest api=\"0\" busAddress=\"2\"/></FDT>").c_str());
    VARIANT_BOOL accepted = VARIANT_FALSE;
    if (channel->ConnectRequest(answers, id, protocol, request, &accepted) != S_OK || accepted != VARIANT_TRUE)
        return false;
    const auto connected = answers->WaitFor(connectId);
    const std::wstring reference = AttributeOf(connected.document, L"ConnectResponse", L"communicationReference");
    // An abort or a timeout also ends here, and then neither result message is sent.
    if (connected.kind != L"connect" || reference.empty())
        return false;

    // The read is sent only after an accepted write. A refused or unanswered write leaves nullopt
    // and an error answer leaves "error"; the diagnosis is tried in either case.
    const auto identCall = Transact(*channel, *answers, Record(L"WriteRequest", 255, reference, L"0800FDE8"));
    std::optional<std::wstring> ident = identCall && *identCall != L"error"
                                            ? Transact(*channel, *answers, Record(L"ReadRequest", 255, reference))
                                            : identCall;
    const auto diagnosisCall = Transact(*channel, *answers, Record(L"WriteRequest", 8, reference, L"0001"));
    const auto diagnosis =
        diagnosisCall ? Transact(*channel, *answers, Record(L"ReadRequest", 8, reference)) : diagnosisCall;

    const std::wstring disconnectId = NewId();
    CComBSTR disconnectText(disconnectId.c_str()),
        disconnect((std::wstring(kDpv1Head) +
                    L"<DisconnectRequest api=\"0\" busAddress=\"2\" communicationReference=\"" + reference +
                    L"\"/></FDT>")
                       .c_str());
    bool disconnected = channel->DisconnectRequest(disconnectText, disconnect, &accepted) == S_OK &&
                        accepted == VARIANT_TRUE && answers->WaitFor(disconnectId).kind == L"disconnect";

    const std::wstring tag = shared->Tag();
    // Nullopt is reported as "error" too, so the message does not show whether the station or the
    // channel failed.
    Report(*events, tag, L"I&M0 " + ident.value_or(L"error"));
    Report(*events, tag, L"SB " + diagnosis.value_or(L"error"));
    // The identity result does not count: "I&M0 error" with a good diagnosis and disconnect still
    // returns true.
    return disconnected && diagnosis && *diagnosis != L"error";
}

bool SaveTagToChosenFile(const std::shared_ptr<TestDtmShared>& shared)
{
    zv7::ui::FileDialogRequest request;
    request.kind = zv7::ui::FileDialogKind::Save;
    request.title = QStringLiteral("Save the gateway's tag");
    request.filter = QStringLiteral("Text files|*.txt|");
    request.extension = QStringLiteral("txt");
    request.proposedName = QString::fromStdWString(shared->Tag()) + QStringLiteral(".txt");
    const auto chosen = zv7::ui::AskFileDialog(request);
    // No chosen file means false, and nothing is written.
    if (!chosen)
        return false;
    // Binary mode keeps the UTF-8 bytes unchanged, and an existing file is emptied first. If the
    // open fails, the stream stays in a failed state, the output below does nothing and the result
    // is false.
    std::ofstream out(std::filesystem::path(chosen->toStdString()), std::ios::binary | std::ios::trunc);
    out << zv7::com::WideToUtf8(shared->Tag());
    return static_cast<bool>(out);
}

}  // namespace zv7::frametest
