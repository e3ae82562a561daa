/*
 * Selects the relayed variant of both base handlers: one invoke id throughout, count byte leading
 * the data.
 */
#include "servicebus/CServicebusRequestGRT.h"

bool CServicebusRequestGRT::OnReadResponse(CGUID invokeId, LONG errorCode, BSTR data)
{
    return HandleReadResponse(invokeId, errorCode, data, true);
}

bool CServicebusRequestGRT::OnWriteResponse(CGUID invokeId, LONG errorCode)
{
    return HandleWriteResponse(invokeId, errorCode, true);
}
