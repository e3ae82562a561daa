// The central module's signal table: number, name and value of each signal,
// the value edited in place within the signal's limits.
#pragma once

#include "dlgs/CListViewBase.h"

class CListKPXSignal : public CListViewBase {
public:
    static constexpr int TitleId = 250;

    CListKPXSignal(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic);

    void SizeColumns() override;
    void SetTexts() override;
    void InsertColumns() override;

    // The signal's row is the one of its number.
    void AddSignal(const T_SIGNAL& signal);
    // True when the value's text changed.
    bool UpdateSignal(const T_SIGNAL& signal);
    void Reposition(int width, int top);
    // The edited value into the cell; false when it is unchanged or the
    // user was told why it cannot be taken. The edit is hidden.
    bool EndEdit(const T_SIGNAL& signal);
};
