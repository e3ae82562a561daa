// The terminal page both frame controls show: the module's terminal diagram
// under a caption naming the module kind. The diagram is loaded each time
// the page is shown; without one the picture stays empty.
#pragma once

#include <QPointer>

#include "dlgs/CPQDialogBase.h"
#include "dlgs/CPQDialogBasicFunctions.h"

namespace zv7::ui {
class CPicture;
}

class CConnectionDlg : public CPQDialogBase {
public:
    static constexpr int DialogId = 136;
    static constexpr int CaptionId = 352;
    static constexpr int PictureId = 353;
    // "Terminals of the %s module".
    static constexpr LONG CaptionText = 30080;

    CConnectionDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override { SetCaption(); }
    LONG CyclicRead(LONG functionId, BYTE* modified);

    bool LoadPicture();
    void SetCaption();
    // The page area's size: the picture fills it below its top-left corner.
    void Resize(int width, int height);

    CPQDialogBasicFunctions& Link() { return m_link; }
    bool IsCentralModule() const { return m_central != 0; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override { m_link.SetOwner(Window()); }

private:
    CPQDialogBasicFunctions m_link;
    QPointer<zv7::ui::CPicture> m_picture;
    QString m_diagram;
    BYTE m_central = 0;
};
