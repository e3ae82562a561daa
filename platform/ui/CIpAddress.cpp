/*
 * Keeps an IPv4 address as the texts of four fields, with no value stored beside them: SetAddress
 * writes the texts, while Address, IsBlank and Text read them afresh. Notification hangs on
 * textEdited, which Qt emits for input but not for setText, so SetAddress and ClearAddress stay
 * silent.
 */
#include "platform/ui/CIpAddress.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include <algorithm>

namespace zv7::ui {

CIpAddress::CIpAddress(QWidget* parent) : QWidget(parent)
{
    auto* validator = new QIntValidator(0, 255, this);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        auto* field = new QLineEdit(this);
        field->setMaxLength(3);
        field->setValidator(validator);
        field->setAlignment(Qt::AlignCenter);
        field->setFrame(false);
        connect(field, &QLineEdit::textEdited, this, [this, i, field](const QString& text) {
            // A field above a byte becomes 255, as on the platform.
            if (text.toUInt() > 255u) {
                // This setText does not emit textEdited, so the handler is not entered again, and
                // userChanged below goes out once with the corrected text in place.
                field->setText(QStringLiteral("255"));
            }
            // Three digits move on to the next field, as on the platform.
            if (text.size() == 3 && i + 1 < m_fields.size()) {
                m_fields[i + 1]->setFocus();
                m_fields[i + 1]->selectAll();
            }
            emit userChanged();
        });
        m_fields[i] = field;
    }
    for (QLabel*& dot : m_dots) {
        dot = new QLabel(".", this);
        dot->setAlignment(Qt::AlignCenter);
    }
    Place();
}

void CIpAddress::SetAddress(quint32 address)
{
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        // Field 0 takes the high byte: 0xC0A80001 shifts by 24, 16, 8 and 0 and gives 192, 168, 0,
        // 1. Address 0 writes four "0" texts, which is not blank.
        const quint32 byte = (address >> (8 * (3 - i))) & 0xFFu;
        m_fields[i]->setText(QString::number(byte));
    }
}

int CIpAddress::Address(quint32* address) const
{
    quint32 value = 0;
    int filled = 0;
    for (QLineEdit* field : m_fields) {
        // The shift happens for a blank field too, so later fields keep their place: "10", "",
        // "0", "5" give 0x0A000005 and the result 3.
        value <<= 8;
        if (!field->text().isEmpty()) {
            value |= static_cast<quint32>(std::min(field->text().toUInt(), 255u));
            ++filled;
        }
    }
    if (address != nullptr) {
        *address = value;
    }
    return filled;
}

void CIpAddress::ClearAddress()
{
    for (QLineEdit* field : m_fields) {
        field->clear();
    }
}

bool CIpAddress::IsBlank() const
{
    return Address(nullptr) == 0;
}

QString CIpAddress::Text() const
{
    if (IsBlank()) {
        return {};
    }
    QStringList parts;
    for (QLineEdit* field : m_fields) {
        parts << field->text();
    }
    return parts.join('.');
}

void CIpAddress::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Place();
}

void CIpAddress::Place()
{
    const int dot = 6;
    // At a width of 200 a field gets (200 - 18) / 4 = 45 pixels, and the fields start at 0, 51,
    // 102 and 153.
    const int fieldWidth = std::max(1, (width() - 3 * dot) / 4);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const int left = static_cast<int>(i) * (fieldWidth + dot);
        m_fields[i]->setGeometry(left, 0, fieldWidth, height());
        if (i < m_dots.size()) {
            m_dots[i]->setGeometry(left + fieldWidth, 0, dot, height());
        }
    }
}

}  // namespace zv7::ui
