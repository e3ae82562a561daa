// The central module's diagnosis table: each active diagnosis with its
// value or choice text.
#pragma once

#include "dlgs/CListViewBase.h"

class CListDiagnose : public CListViewBase {
public:
    static constexpr int TitleId = 246;

    CListDiagnose(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic);

    void SizeColumns() override;
    void SetTexts() override;
    void InsertColumns() override;

    void AddDiagnosis(const T_DIAGNOSTIC& diagnosis);
    void UpdateDiagnosis(int row, const T_DIAGNOSTIC& diagnosis);
    // The list takes its share (1 / divisor) of the page's height.
    void Resize(int width, int height, int divisor);

private:
    void ShowRow(int row, const T_DIAGNOSTIC& diagnosis);
};
