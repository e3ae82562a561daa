#include "dlgs/CPQDialogBase.h"

#include "platform/ui/DialogTemplate.h"

CPQDialogBase::CPQDialogBase(CGUILangResources* lang) : m_lang(lang) { }

CPQDialogBase::~CPQDialogBase()
{
    // A page outlived by its window (the control freed it without closing)
    // leaves no widget behind.
    delete m_window.data();
}

bool CPQDialogBase::Create(QWidget* parent)
{
    if (m_window)
        return false;
    auto* window = new QWidget(parent);
    window->hide();
    zv7::ui::BuildDialog(Template(), window);
    window->hide();
    m_window = window;
    OnCreated();
    return true;
}

void CPQDialogBase::DestroyWindow()
{
    if (!m_window)
        return;
    QWidget* window = m_window;
    m_window = nullptr;
    window->hide();
    window->deleteLater();
}
