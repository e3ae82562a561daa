#include "common/helperclass/T_ZV7_VALUE.h"

#include <utility>

void T_SIGNAL_INFO::Clear()
{
    tag.Empty();
    note.Empty();
    terminal.Empty();
    typestring.Empty();
    unit.Empty();
    registerCoil.registerCoil.Empty();
    for (T_VALUE_ITEM* item : {&digiMin, &digiMax, &digi0, &digi100, &phys0, &phys100, &messInt, &messPhys})
        item->Clear();
    limitInt.Clear();
    limitPhys.Clear();
}

T_ZV7_VALUE& T_ZV7_VALUE::operator=(const T_ZV7_VALUE& other)
{
    if (this != &other) {
        T_ZV7_VALUE copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void T_ZV7_VALUE::Clear()
{
    nr.Clear();
    name.Clear();
    tooltip.Clear();
    value.Clear();
    choice.currentChoiceString.Empty();
    limit.Clear();
    signal.Clear();
}
