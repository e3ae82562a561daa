// A page of the central module's control whose content is not offered yet:
// its tree item leads to an empty page of the page's own dialog, which reads
// nothing and leaves each tick to the control's status refresh.
#pragma once

#include "dlgs/CPQDialogBase.h"
#include "platform/ui/DialogTemplate.h"

class CKPXEmptyPage : public CPQDialogBase {
public:
    CKPXEmptyPage(CGUILangResources* lang, int dialogId);

    bool Activate() override { return true; }
    bool Deactivate() override { return true; }
    void Refresh() override { }
    LONG CyclicRead(LONG) { return CYCLIC_NOTHING_NEW; }

protected:
    const zv7::ui::DialogTemplate& Template() const override { return m_dialog; }

private:
    zv7::ui::DialogTemplate m_dialog;
};
