// Element records of the DTM functions, function call, documentation and
// audit-trail documents.
#pragma once

#include "common/xmlhelperclass/XmlContainerElement.h"
#include "common/xmlhelperclass/XmlElement.h"

// The template argument is the number of attribute slots. It has to grow with each attribute that
// the constructor adds.
struct FunctionsElement : XmlElement<3> {
    FunctionsElement(LPCWSTR label, LPCWSTR name, LPCWSTR help);
};

struct FunctionElement : XmlElement<7> {
    // functionId stands between the flags, so a call with the arguments shifted by one can still
    // compile through integer conversions.
    FunctionElement(LPCWSTR label, LPCWSTR name, LPCWSTR help, BYTE hasGUI, LONG functionId, BYTE resizable,
                    BYTE printable);
};

struct StatusElement : XmlElement<5> {
    StatusElement(BYTE toggle, BYTE checked, BYTE enabled, BYTE hidden, BYTE separator);
};

struct StandardFunctionElement : XmlElement<5> {
    // printable comes before resizable here, the reverse of FunctionElement.
    StandardFunctionElement(LPCWSTR name, LPCWSTR help, LONG functionId, BYTE printableStandardFunction,
                            BYTE resizableStandardFunction);
};

struct ApplicationIdElement : XmlElement<1> {
    explicit ApplicationIdElement(LPCWSTR applicationId);
};

struct DocumentElement : XmlElement<3> {
    DocumentElement(LPCWSTR label, LPCWSTR help, LPCWSTR path);
};

struct MimeTypeElement : XmlElement<1> {
    explicit MimeTypeElement(LPCWSTR mimeType);
};

struct FDTFunctionCall : XmlElement<1> {
    // The default makes this the one struct declared here that can be created without arguments,
    // and explicit keeps a plain number from turning into a call element.
    explicit FDTFunctionCall(LONG functionId = 0);
    LONG GetFunctionId() const;
    // Changes the stored attribute in place, so it cannot be called on a const record.
    void ConvertReadValues();
};

struct DocumentVariablesElement : XmlElement<1> {
    explicit DocumentVariablesElement(LPCWSTR name);
};

// One variable with its shown text; DocumentVariablesElement above has only a name.
struct DocumentVariableElement : XmlElement<2> {
    DocumentVariableElement(LPCWSTR name, LPCWSTR display);
};

// A picture of the documentation (the terminal pictures of the central module).
struct GraphicReference : XmlElement<2> {
    GraphicReference(LPCWSTR title, LPCWSTR path);
};

using AuditTrailEventElement = XmlContainerElement<L"AuditTrailEvent">;
using ChangedFromElement = XmlContainerElement<L"ChangedFrom">;
using ChangedToElement = XmlContainerElement<L"ChangedTo">;

struct AuditTrailVariableEventElement : XmlElement<1> {
    explicit AuditTrailVariableEventElement(LPCWSTR name);
};

// Holds the shown text only; the variable's name is in AuditTrailVariableEventElement.
struct AuditTrailVariableElement : XmlElement<1> {
    explicit AuditTrailVariableElement(LPCWSTR display);
};

struct AuditTrailFunctionEventElement : XmlElement<1> {
    explicit AuditTrailFunctionEventElement(LPCWSTR display);
};
