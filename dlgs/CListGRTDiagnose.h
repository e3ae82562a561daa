// An I/O module's diagnosis table: an icon of each diagnosis's category, its
// name and value; the list shrinks to its rows, at most seven.
#pragma once

#include "dlgs/CListViewBase.h"

class CListGRTDiagnose : public CListViewBase {
public:
    static constexpr int TitleId = 269;
    static constexpr LONG MaxVisibleRows = 7;

    CListGRTDiagnose(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic);

    void SizeColumns() override;
    void SetTexts() override;
    void InsertColumns() override;

    void AddDiagnosis(const T_DIAGNOSTIC& diagnosis);
    // Fits the height to the rows held, up to the maximum.
    void Reposition(int width);
    int GetHeight() const;
    int GetTopIndex() const;
    void EnsureVisible(int row);
    int GetItemCount() const;
    int GetCountPerPage() const;

private:
    int HeaderHeight() const;
    LONG m_maxRows = MaxVisibleRows;
};
