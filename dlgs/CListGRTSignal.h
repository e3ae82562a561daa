// An I/O module's signal table: number, name, the two editable values with
// unit, the 0/50/100 % range selection and the signal's status text.
#pragma once

#include "dlgs/CListViewBase.h"

class CListGRTSignal : public CListViewBase {
public:
    static constexpr int TitleId = 270;
    static constexpr int FirstValueColumn = 3;
    static constexpr int SecondValueColumn = 4;
    static constexpr int UnitColumn = 5;
    static constexpr int Range0Column = 6;
    static constexpr int Range50Column = 7;
    static constexpr int Range100Column = 8;
    static constexpr int StatusColumn = 9;

    CListGRTSignal(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic);

    void SizeColumns() override;
    void SetTexts() override;
    void InsertColumns() override;

    void AddSignal(const T_SIGNAL& signal);
    bool UpdateSignal(int row, const T_SIGNAL& signal);
    // Unselected images into the range columns (the 50 % one only with the
    // flag), then the selected image into the column.
    void ClearColumnImages(bool withMiddle, int row, int column);
    void ClearColumnImages2(bool withMiddle, int row);
    void Resize(int width, int height);
    // The edited cell into the signal; false when nothing changed or the
    // user was told why it cannot be taken.
    bool EndEdit(T_SIGNAL& signal);

private:
    void ShowMarks(int row, const T_SIGNAL& signal);
    void ShowValues(int row, const T_SIGNAL& signal);
};
