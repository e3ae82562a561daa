// The exception that smart pointers and wrappers raise, carrying an HRESULT;
// interface methods catch it and answer its code.
#pragma once

#include "platform/com/HResult.h"

#include <exception>
#include <new>

class CComError : public std::exception {
public:
    explicit CComError(HRESULT hr) noexcept : m_hr(hr) { }
    HRESULT Error() const noexcept { return m_hr; }
    const char* what() const noexcept override { return "COM error"; }

private:
    HRESULT m_hr;
};

// Throws CComError when hr is a failure code; answers hr otherwise.
inline HRESULT ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr))
        throw CComError(hr);
    return hr;
}

// What an interface method answers for the exception being handled: a
// CComError's code, E_OUTOFMEMORY for a failed allocation, else E_UNEXPECTED.
// Call only inside a catch block.
inline HRESULT CurrentExceptionResult() noexcept
{
    try {
        throw;
    } catch (const CComError& e) {
        return e.Error();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Runs an interface method's body so that no exception leaves the method.
template <class Body>
HRESULT CallAtBoundary(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return CurrentExceptionResult();
    }
}
