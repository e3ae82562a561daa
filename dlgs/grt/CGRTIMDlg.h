// The I/O module's identification page: the record number and the four
// texts the module reports (module type, serial number, hardware and
// software revision). The record is read once and again when the module's
// state changes or the user asks with the read button.
#pragma once

#include <QString>

#include <array>

#include "dlgs/CPQPageBase.h"

class CGRTIMDlg : public CPQPageBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 127;
    static constexpr int NumberId = 347;
    static constexpr LONG Function = 2004;
    enum ReadState : LONG { StateRead = 0, StateShown = 1 };

    CGRTIMDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;

    LONG CyclicRead(LONG functionId, BYTE* selectSignals);

protected:
    const zv7::ui::DialogTemplate& Template() const override;

private:
    void ShowRecord();
    LONG ReadRecord();

    ULONG m_number = 0;
    std::array<QString, 4> m_texts;
    bool m_read = false;
};
