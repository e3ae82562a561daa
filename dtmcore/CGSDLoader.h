// Reads the central module's PROFIBUS GSD file, which lies beside the DTM
// library, as text for the information and data-set documents. A file that
// cannot be read gives an error text in place of its content.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

#include <cstdio>
#include <string>

class CGSDLoader {
public:
    // The text that stands for an unreadable file; %d is the system error code.
    static constexpr const wchar_t* ErrorFormat = L"; opening or reading of file failed with error code: %d";

    // Opens the file for reading only; a missing file is not created.
    explicit CGSDLoader(const wchar_t* path);
    virtual ~CGSDLoader();
    CGSDLoader(const CGSDLoader&) = delete;
    CGSDLoader& operator=(const CGSDLoader&) = delete;

    // The whole file as Windows-1252 text, line ends as "\n"; or the error
    // text. The out text is always replaced.
    void ReadAll(CComBSTR* text);
    DWORD GetErrorCode() const { return m_errorCode; }

private:
    CComBSTR FormatError() const;

    std::wstring m_path;
    long m_length = 0;
    DWORD m_errorCode = 0;
    std::FILE* m_file = nullptr;
};
