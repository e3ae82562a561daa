// The central module's signal list of its I/O modules: tag, note, terminals,
// type, the physical values at 0 % and 100 % with unit, and for an Ethernet
// central module the register or coil.
#pragma once

#include "dlgs/CListViewBase.h"

class CListSignal : public CListViewBase {
public:
    static constexpr int TitleId = 221;

    CListSignal(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic);

    void SizeColumns() override;
    void SetTexts() override;
    void InsertColumns() override;

    void AddSignal(const T_SIGNAL& signal);
    void Reposition(int width, int height);
    void Resize(int width);
    bool EndEdit(T_SIGNAL& signal);

private:
    bool m_ethernet = false;
};
