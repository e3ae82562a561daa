/*
 * Converts the reply text once, in the constructor, and sets the completeness flag last, after all
 * twelve identity bytes have been copied.
 */
#include "grtdtm/HARTCMD0_Response.h"

#include "common/helperclass/CBSTRConverter.h"

HARTCMD0_Response::HARTCMD0_Response(const CComBSTR& data)
{
    BYTE bytes[CBSTRConverter::MaxBytes] = {};
    BYTE count = static_cast<BYTE>(CBSTRConverter::MaxBytes);
    if (!CBSTRConverter().BSTRToByteArray(data, bytes, count) || count < IdentityBytes)
        return;
    for (unsigned int i = 0; i < IdentityBytes; ++i)
        m_data[i] = bytes[i];
    m_complete = true;
}
