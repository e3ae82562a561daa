/*
 * Builds a 330 by 240 dialog template without controls for the given dialog id.
 */
#include "dlgs/kpx/CKPXEmptyPage.h"

CKPXEmptyPage::CKPXEmptyPage(CGUILangResources* lang, int dialogId)
    : CPQDialogBase(lang), m_dialog{dialogId, 330, 240, {}}
{
}
