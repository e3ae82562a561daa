// A shared library that reports which module it is, as a DTM library asks
// for its own file name to find its settings beside it.
#include "platform/win/Module.h"

extern "C" HMODULE Zv7TestModuleHandle()
{
    return Zv7ThisModule();
}

extern "C" int Zv7TestModuleFunction()
{
    return 42;
}
