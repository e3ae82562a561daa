// The about page both frame controls show: product, versions of the DTM,
// of the hardware database and of FDT, the maker and the support links.
// The record is read on the first tick after the page is shown, again after
// each change of the DTM's connection state, and on a refresh.
#pragma once

#include <QPointer>
#include <QString>

#include <array>

#include "dlgs/CPQDialogBase.h"
#include "dlgs/CPQDialogBasicFunctions.h"

class QLabel;

class CAboutDlg : public CPQDialogBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 103;
    static constexpr int TitleId = 201;
    // The page title of each control: the I/O module's page never names
    // itself the central module's, whatever the DTM's record says.
    static constexpr LONG CentralModuleTitle = 30111;
    static constexpr LONG IoModuleTitle = 30112;
    // Value controls, in the order of the record's texts; the last three
    // are links.
    static constexpr std::array<int, 8> ValueIds{203, 205, 323, 207, 209, 211, 213, 214};
    static constexpr int MailLinkId = 211;

    CAboutDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar, LONG titleText);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override;
    LONG CyclicRead(LONG functionId, BYTE* modified);

    bool ReadAbout();
    void ShowValues();
    void SetTexts();

    CPQDialogBasicFunctions& Link() { return m_link; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    void OpenLink(int id);

    LONG m_title;
    std::array<QString, 8> m_texts;
    BYTE m_flag1 = 0;
    BYTE m_flag2 = 0;
    CPQDialogBasicFunctions m_link;
    std::array<QPointer<QLabel>, 8> m_labels;
};
