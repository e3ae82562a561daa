// A one-line edit that tells its page only about the user's input: texts
// the page sets never notify, so a page that fills its edits from the DTM
// never takes its own text for a change. The text limit holds for input.
#pragma once

#include <QLineEdit>

namespace zv7::ui {

class CEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CEdit(QWidget* parent = nullptr);

    // Sets the text without notifying; a text over the limit is kept whole,
    // as the platform's edit keeps a text a program sets.
    void SetText(const QString& text);
    QString Text() const { return text(); }
    // Characters the user may enter at most; 0: no limit.
    void SetLimit(int characters);
    int Limit() const { return m_limit; }
    // Digits only.
    void SetNumber(bool digitsOnly);

signals:
    void userChanged();
    void focusIn();
    void focusOut();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void OnEdited(const QString& text);

    int m_limit = 0;
    bool m_number = false;
    QString m_accepted;
};

}  // namespace zv7::ui
