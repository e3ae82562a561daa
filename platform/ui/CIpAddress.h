// An IPv4 address entry of four fields. The 32-bit value carries the first
// field in the high byte. Addresses the page sets never notify; the user's
// input emits userChanged.
#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;

namespace zv7::ui {

class CIpAddress : public QWidget {
    Q_OBJECT

public:
    explicit CIpAddress(QWidget* parent = nullptr);

    void SetAddress(quint32 address);
    // The value of the filled fields (blank fields count 0) and the number
    // of fields that are not blank.
    int Address(quint32* address) const;
    void ClearAddress();
    bool IsBlank() const;
    // "a.b.c.d" with blank fields empty; "" when all are blank.
    QString Text() const;

signals:
    void userChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Place();

    std::array<QLineEdit*, 4> m_fields{};
    std::array<QLabel*, 3> m_dots{};
};

}  // namespace zv7::ui
