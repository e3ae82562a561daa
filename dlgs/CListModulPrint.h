// The slot table of the print page: each slot's number and whether it is
// printed.
#pragma once

#include "dlgs/CListModul.h"

class CListModulPrint : public CListModul {
public:
    CListModulPrint(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic);

    void SizeColumns() override;
    void SetTexts() override;
    void InsertColumns() override;

    void AddModule(ULONG number, bool selected);
};
