// Texts cross between the DTM's interfaces (BSTR, UTF-16) and the widgets
// (QString, UTF-16) unchanged.
#pragma once

#include <QString>

#include "platform/com/Bstr.h"
#include "platform/com/CComBSTR.h"

namespace zv7::ui {

inline QString ToQString(BSTR text)
{
    return text == nullptr ? QString() : QString::fromWCharArray(text, static_cast<qsizetype>(SysStringLen(text)));
}

inline CComBSTR ToBstr(const QString& text)
{
    return CComBSTR(text.toStdWString());
}

}  // namespace zv7::ui
