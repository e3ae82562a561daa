// A multi-line edit (Return starts a new line) with the rules of CEdit:
// texts the page sets never notify, the user's input does, and the text
// limit holds for input.
#pragma once

#include <QPlainTextEdit>

namespace zv7::ui {

class CMultiLineEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CMultiLineEdit(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return toPlainText(); }
    void SetLimit(int characters);
    int Limit() const { return m_limit; }

signals:
    void userChanged();
    void focusIn();
    void focusOut();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void OnChanged();

    int m_limit = 0;
    bool m_setting = false;
    QString m_accepted;
};

}  // namespace zv7::ui
