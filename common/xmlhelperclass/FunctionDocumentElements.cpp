/*
 * Fills the attribute records for the elements of the function, function call, documentation and
 * audit-trail documents. Each constructor hands the tag to the XmlElement base and then gives
 * every attribute slot its name and its value, so a record is complete once constructed. The slot
 * number is the only link between a constructor and a getter or conversion, so they have to be
 * changed together. Prefixes such as fdt: and func: are plain parts of the names and have to be
 * declared by the document that receives the element.
 */
#include "common/xmlhelperclass/FunctionDocumentElements.h"

#include "common/xmlhelperclass/XmlValueCopy.h"

// The name carries the fdt: prefix because it is an attribute of the data types schema; label and
// help are written without one.
FunctionsElement::FunctionsElement(LPCWSTR label, LPCWSTR name, LPCWSTR help) : XmlElement(L"Functions")
{
    attributes[0].Named(L"label").SetText(label);
    attributes[1].Named(L"fdt:name").SetText(name);
    attributes[2].Named(L"help").SetText(help);
}

// The last two flags come in the order resizable, printable. StandardFunctionElement takes them
// the other way round, and the compiler cannot notice a swap of two BYTE arguments.
FunctionElement::FunctionElement(LPCWSTR label, LPCWSTR name, LPCWSTR help, BYTE hasGUI, LONG functionId,
                                 BYTE resizable, BYTE printable)
    : XmlElement(L"Function")
{
    attributes[0].Named(L"label").SetText(label);
    attributes[1].Named(L"fdt:name").SetText(name);
    attributes[2].Named(L"help").SetText(help);
    attributes[3].Named(L"hasGUI").SetByte(hasGUI);
    attributes[4].Named(L"functionId").SetNumber(functionId);
    attributes[5].Named(L"resizable").SetByte(resizable);
    attributes[6].Named(L"printable").SetByte(printable);
}

// Five arguments of the same type, told apart by position alone. The bytes are passed on as they
// come, without being reduced to 0 or 1.
StatusElement::StatusElement(BYTE toggle, BYTE checked, BYTE enabled, BYTE hidden, BYTE separator)
    : XmlElement(L"Status")
{
    attributes[0].Named(L"toggle").SetByte(toggle);
    attributes[1].Named(L"checked").SetByte(checked);
    attributes[2].Named(L"enabled").SetByte(enabled);
    attributes[3].Named(L"hidden").SetByte(hidden);
    attributes[4].Named(L"separator").SetByte(separator);
}

// There is no label here, so the slots differ from those of FunctionElement: functionId is in slot
// 2, not 4.
StandardFunctionElement::StandardFunctionElement(LPCWSTR name, LPCWSTR help, LONG functionId,
                                                 BYTE printableStandardFunction, BYTE resizableStandardFunction)
    : XmlElement(L"StandardFunction")
{
    attributes[0].Named(L"fdt:name").SetText(name);
    attributes[1].Named(L"help").SetText(help);
    attributes[2].Named(L"functionId").SetNumber(functionId);
    attributes[3].Named(L"printableStandardFunction").SetByte(printableStandardFunction);
    attributes[4].Named(L"resizableStandardFunction").SetByte(resizableStandardFunction);
}

// Here the tag has the prefix and the attribute has none. The empty DTMFunctions document declares
// appId.
ApplicationIdElement::ApplicationIdElement(LPCWSTR applicationId) : XmlElement(L"appId:ApplicationId")
{
    attributes[0].Named(L"applicationId").SetText(applicationId);
}

DocumentElement::DocumentElement(LPCWSTR label, LPCWSTR help, LPCWSTR path) : XmlElement(L"Document")
{
    attributes[0].Named(L"label").SetText(label);
    attributes[1].Named(L"help").SetText(help);
    attributes[2].Named(L"path").SetText(path);
}

MimeTypeElement::MimeTypeElement(LPCWSTR mimeType) : XmlElement(L"MimeType")
{
    attributes[0].Named(L"mime-type").SetText(mimeType);
}

FDTFunctionCall::FDTFunctionCall(LONG functionId) : XmlElement(L"FDTFunctionCall")
{
    attributes[0].Named(L"func:functionId").SetNumber(functionId);
}

// Reads slot 0, the one the constructor fills with func:functionId.
LONG FDTFunctionCall::GetFunctionId() const
{
    return XmlLongValue(attributes[0]);
}

// VT_I4 is the 32-bit signed integer type, matching the LONG that the constructor stores and
// GetFunctionId returns.
void FDTFunctionCall::ConvertReadValues()
{
    attributes[0].ConvertTo(VT_I4);
}

DocumentVariablesElement::DocumentVariablesElement(LPCWSTR name) : XmlElement(L"DocumentVariables")
{
    attributes[0].Named(L"fdt:name").SetText(name);
}

DocumentVariableElement::DocumentVariableElement(LPCWSTR name, LPCWSTR display) : XmlElement(L"DocumentVariable")
{
    attributes[0].Named(L"fdt:name").SetText(name);
    attributes[1].Named(L"fdt:display").SetText(display);
}

GraphicReference::GraphicReference(LPCWSTR title, LPCWSTR path) : XmlElement(L"GraphicReference")
{
    attributes[0].Named(L"title").SetText(title);
    attributes[1].Named(L"path").SetText(path);
}

// The variable event is identified by fdt:name, while the function event below carries
// fdt:display.
AuditTrailVariableEventElement::AuditTrailVariableEventElement(LPCWSTR name) : XmlElement(L"AuditTrailVariableEvent")
{
    attributes[0].Named(L"fdt:name").SetText(name);
}

AuditTrailVariableElement::AuditTrailVariableElement(LPCWSTR display) : XmlElement(L"AuditTrailVariable")
{
    attributes[0].Named(L"fdt:display").SetText(display);
}

AuditTrailFunctionEventElement::AuditTrailFunctionEventElement(LPCWSTR display) : XmlElement(L"AuditTrailFunctionEvent")
{
    attributes[0].Named(L"fdt:display").SetText(display);
}
