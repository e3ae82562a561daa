/*
 * Walks a choice list entry by entry through the call it is given, where first = 1 starts the list
 * and 0 continues it. Both walks end at the first status they cannot use.
 */
#include "dlgs/ChoiceList.h"

#include "dlgs/ReaderRecords.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/DialogTemplate.h"

zv7::ui::CComboBox* FindComboBox(const QWidget* window, int controlId)
{
    return window != nullptr ? zv7::ui::DialogControlAs<zv7::ui::CComboBox>(window, controlId) : nullptr;
}

// The combo box should be empty beforehand, or its indexes will not match the pool's keys. A
// failure midway keeps the entries added so far.
void FillChoices(const ChoiceCall& getChoice, ULONG list, zv7::ui::CComboBox* combo, ChoicePool& pool)
{
    pool.RemoveAll();
    BYTE first = 1;
    int again = 0;
    for (;;) {
        ReceivedChoice entry;
        LONG status = ReadStatus::Failed;
        if (getChoice(first, static_cast<LONG>(list), &entry.r, &status) != S_OK)
            return;
        if (status == ReadStatus::Busy) {
            if (++again >= AgainAtOnceLimit)
                return;
            continue;
        }
        if (status != ReadStatus::Record)
            return;
        if (combo != nullptr)
            combo->AddString(zv7::ui::ToQString(entry.r.name));
        // The count before adding is the new key: 0, 1, 2 and so on.
        pool.Add(pool.GetCount(), entry.r.uChoiceHandle);
        first = 0;
    }
}

bool FindChoiceText(const ChoiceCall& getChoice, ULONG handle, ULONG list, QString& text)
{
    BYTE first = 1;
    for (;;) {
        ReceivedChoice entry;
        LONG status = ReadStatus::Failed;
        if (getChoice(first, static_cast<LONG>(list), &entry.r, &status) != S_OK)
            return false;
        first = 0;
        if (status == ReadStatus::End)
            return true;
        // Busy also ends this search; unlike FillChoices it does not ask again.
        if (status != ReadStatus::Record)
            return false;
        if (entry.r.uChoiceHandle == handle) {
            text = zv7::ui::ToQString(entry.r.name);
            return true;
        }
    }
}
