// What an object writes into the data set's stream, as bytes, and an
// object loaded back from bytes: for the values' tests and fuzz target.
#pragma once

#include "platform/com/Stream.h"

#include <string>

// Empty when the object does not save.
template <class T>
std::string SavedBytes(T& object)
{
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK)
        return {};
    std::string bytes;
    if (object.Save(stream, true))
        zv7::com::GetMemoryStreamBytes(stream, bytes);
    stream->Release();
    return bytes;
}

template <class T>
bool LoadBytes(T& object, const std::string& bytes)
{
    IStream* stream = nullptr;
    if (zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &stream) != S_OK)
        return false;
    const bool loaded = object.Load(stream);
    stream->Release();
    return loaded;
}
