// The table of slot numbers a page offers to choose from; the page keeps
// the user's selection while the list is rebuilt.
#pragma once

#include "dlgs/CListViewBase.h"

class CListModul : public CListViewBase {
public:
    CListModul(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic);

    void SizeColumns() override;
    void SetTexts() override;
    void InsertColumns() override;

    void AddModule(ULONG number);
    void RememberSelection();
    // The number of the remembered row, which is forgotten; -1 without one.
    LONG GetSelectedModule();

protected:
    LONG m_selected = -1;
};
