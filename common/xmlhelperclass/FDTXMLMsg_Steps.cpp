// Steps shared by the documents of the DTM itself, its functions, users
// and channels.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include "common/xmlhelperclass/XMLDoc.h"

bool FDTXMLMsg::AppendElement(const CComBSTR& parentXPath, XmlElementView element)
{
    return m_document->appendNode(parentXPath, element) == XMLDoc::Success;
}

bool FDTXMLMsg::AppendElements(const CComBSTR& parentXPath, std::initializer_list<XmlElementView> elements)
{
    for (XmlElementView element : elements) {
        if (!AppendElement(parentXPath, element))
            return false;
    }
    return true;
}

bool FDTXMLMsg::NodeExists(const CComBSTR& xpath)
{
    // A record without attributes reads nothing; only the node counts.
    XmlElement<0> probe;
    return ReadElement(xpath, probe);
}

bool FDTXMLMsg::EnsureElement(const CComBSTR& parentXPath, const CComBSTR& xpath, XmlElementView element)
{
    return NodeExists(xpath) || AppendElement(parentXPath, element);
}

namespace {

// The error code of one DP-V1 answer; the number is left alone when the
// document does not hold the answer.
template <typename Answer>
bool ReadAnswerErrorCode(FDTXMLMsg& xmlMsg, const CComBSTR& xmlText, Answer& answer, ULONG& errorCode)
{
    if (!xmlMsg.ReadCommunicationElement(xmlText, answer, FDT_COMMUNICATION_PROFIBUS_DPV1))
        return false;
    errorCode = answer.GetErrorCode();
    return true;
}

}  // namespace

bool FDTXMLMsg::ReadCommunicationErrorCode(CComBSTR xmlText, CommunicationErrorElement& error, ULONG& errorCode)
{
    return ReadAnswerErrorCode(*this, xmlText, error, errorCode);
}

bool FDTXMLMsg::ReadConnectResponseErrorCode(CComBSTR xmlText, ConnectResponseElement& response, ULONG& errorCode)
{
    return ReadAnswerErrorCode(*this, xmlText, response, errorCode);
}

bool FDTXMLMsg::ReadDisconnectResponseErrorCode(CComBSTR xmlText, DisconnectResponseElement& response, ULONG& errorCode)
{
    return ReadAnswerErrorCode(*this, xmlText, response, errorCode);
}

bool FDTXMLMsg::ReadReadResponseErrorCode(CComBSTR xmlText, ReadResponseElement& response, ULONG& errorCode)
{
    return ReadAnswerErrorCode(*this, xmlText, response, errorCode);
}

bool FDTXMLMsg::ReadWriteResponseErrorCode(CComBSTR xmlText, WriteResponseElement& response, ULONG& errorCode)
{
    return ReadAnswerErrorCode(*this, xmlText, response, errorCode);
}
