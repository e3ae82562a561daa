// The exception that smart pointers and wrappers raise, carrying an HRESULT;
// interface methods catch it and answer its code.
#pragma once

#include "platform/com/HResult.h"

#include <exception>

class CComError : public std::exception {
public:
    explicit CComError(HRESULT hr) noexcept : m_hr(hr) {}
    HRESULT Error() const noexcept { return m_hr; }
    const char* what() const noexcept override { return "COM error"; }

private:
    HRESULT m_hr;
};

// Throws CComError when hr is a failure code; answers hr otherwise.
inline HRESULT ThrowIfFailed(HRESULT hr) {
    if (FAILED(hr)) throw CComError(hr);
    return hr;
}
