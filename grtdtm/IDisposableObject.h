// An object that may still be on the call stack when its owner lets it go:
// it is handed to the deferred-deletion list and deleted through this
// interface once the running operation has ended.
#pragma once

class IDisposableObject {
public:
    virtual ~IDisposableObject() = default;
};
