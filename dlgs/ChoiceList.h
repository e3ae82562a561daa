// The choice lists of parameters and signals, walked through the getChoice
// call that both the parameter and the signal interface offer: into a combo
// box (each entry's handle kept by its combo index) or to find one entry's
// text.
#pragma once

#include <QString>

#include <functional>

#include "common/helperclass/T_Pool.h"
#include "platform/fdt/T_IF_PARAMETER.h"

class QWidget;
namespace zv7::ui {
class CComboBox;
}

using ChoiceCall = std::function<HRESULT(BYTE first, LONG list, T_IF_CHOICE* choice, LONG* status)>;
// Combo index -> the entry's choice handle.
using ChoicePool = T_Pool<ULONG, ULONG>;

// The combo box of the window with that control id, null without one.
zv7::ui::CComboBox* FindComboBox(const QWidget* window, int controlId);

// Appends the list's entries to the combo box (which is not emptied; null:
// the pool alone is filled) and keeps their handles in the emptied pool.
// A busy list is asked again at once, up to the limit of the readers.
void FillChoices(const ChoiceCall& getChoice, ULONG list, zv7::ui::CComboBox* combo, ChoicePool& pool);

// The text of the entry with the handle: true with the text replaced, true
// with the text unchanged when the list ends without it; false when the DTM
// cannot answer.
bool FindChoiceText(const ChoiceCall& getChoice, ULONG handle, ULONG list, QString& text);
