// A module's parameter table: name and value (or choice text) of each
// parameter with a mark for changed, read-only and insecure values; values
// are edited in place, within the parameter's limits.
#pragma once

#include "dlgs/CListViewBase.h"

class CListPara : public CListViewBase {
public:
    static constexpr int TitleId = 220;

    CListPara(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic);

    void SizeColumns() override;
    void SetTexts() override;
    void InsertColumns() override;

    void AddParameter(const T_ZV7_PARAMETER& parameter);
    void Resize(int width, int height, int divisor);
    // Takes the edited text (the combo's for choices and booleans) into the
    // cell and the parameter's value; false when it is unchanged or the user
    // was told why it cannot be taken. A choice keeps its value: the page
    // takes the chosen entry's handle.
    bool EndEdit(T_ZV7_PARAMETER& parameter);
};
