// An error mark beside another control: a one-cell list showing the error
// image, hidden until the page shows it.
#pragma once

#include "dlgs/CListViewBase.h"

class CListIcon : public CListViewBase {
public:
    CListIcon(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic);

    void SizeColumns() override { }
    void SetTexts() override;
    void InsertColumns() override;

    void Show(bool show);
    bool IsShown() const { return m_shown != 0; }

private:
    LONG m_shown = 0;
};
