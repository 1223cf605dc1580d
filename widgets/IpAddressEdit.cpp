#include "widgets/IpAddressEdit.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOption>

namespace {

const QString octetPattern = QStringLiteral("^(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$");

const QString styleSheetText = QStringLiteral(
    "IpAddressEdit {   border: 1px solid palette(mid);   border-radius: 4px;   background-color: palette(base);   "
    "padding: 2px; }"
    "IpAddressEdit QLineEdit {   border: none; background: transparent;   color: palette(text);   font-size: 13px; }"
    "IpAddressEdit QLabel {   color: palette(text);   font-weight: bold;   margin: 0; padding: 0; }"
    "IpAddressEdit[invalid=true] {   border: 2px solid #ff4d4d;   background-color: rgba(255, 0, 0, 15); }"
    "IpAddressEdit[invalid=true] QLineEdit {   color: #ff3333; }"
    "IpAddressEdit:disabled {   background-color: palette(window);   border: 1px solid palette(disabled-mid); }"
    "IpAddressEdit:disabled QLineEdit, IpAddressEdit:disabled QLabel {   color: palette(disabled-text); }");

// Qt's style sheets ignore a pseudo-state on an ancestor selector, so the
// widget's ":disabled QLineEdit" rule matches every field at all times and,
// coming last, overrides the red text of the invalid rule. The fields carry
// their own rule on their "invalid" property; a widget's own rules win over
// those it inherits.
const QString invalidFieldStyleSheet = QStringLiteral("QLineEdit[invalid=true]:enabled { color: #ff3333; }");

constexpr int lastField = 3;

} // namespace

IpAddressEdit::IpAddressEdit(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(1);

    setObjectName(QStringLiteral("IpAddressContainer"));
    setFocusPolicy(Qt::StrongFocus);

    m_validator = createValidator();

    for (int i = 0; i <= lastField; ++i) {
        auto *field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setValidator(m_validator);
        field->installEventFilter(this);
        field->setMaximumWidth(45);
        field->setStyleSheet(invalidFieldStyleSheet);
        layout->addWidget(field);
        m_fields[static_cast<size_t>(i)] = field;

        if (i < lastField) {
            auto *dot = new QLabel(QStringLiteral("."), this);
            // Ten pixels, or what the dot needs in a larger font: a fixed
            // width would cut it.
            dot->setMinimumWidth(10);
            dot->setSizePolicy(QSizePolicy::Fixed, dot->sizePolicy().verticalPolicy());
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }

        connect(
            field, &QLineEdit::textEdited, field, [this, i](const QString &text) { advanceFrom(i, text); },
            Qt::DirectConnection);
        connect(field, &QLineEdit::textChanged, this, &IpAddressEdit::textChanged);
    }

    // Tab and a label's mnemonic go straight to the first part: the frame
    // itself holds no text to type into, so it is no stop of its own.
    setFocusProxy(m_fields[0]);
    setStyleSheet(styleSheetText);
    nameFields();
}

// A screen reader meets four separate fields: each says what it is part of.
void IpAddressEdit::nameFields()
{
    QString whole = m_fieldName;
    if (whole.isEmpty())
        whole = m_mode == SubnetMask ? tr("Subnet mask") : tr("IP address");
    for (int i = 0; i <= lastField; ++i) {
        m_fields[static_cast<size_t>(i)]->setAccessibleName(
            tr("%1, part %2 of %3").arg(whole).arg(i + 1).arg(lastField + 1));
        m_fields[static_cast<size_t>(i)]->setAccessibleDescription(tr("A number from 0 to 255"));
    }
}

void IpAddressEdit::setFieldName(const QString &name)
{
    m_fieldName = name;
    nameFields();
}

QString IpAddressEdit::text() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text(), m_fields[3]->text());
}

void IpAddressEdit::setText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != static_cast<int>(m_fields.size()))
        return;

    for (size_t i = 0; i < m_fields.size(); ++i) {
        bool ok = false;
        const int value = parts.at(static_cast<int>(i)).trimmed().toInt(&ok, 10);
        if (ok && value >= 0 && value <= 255)
            m_fields[i]->setText(QString::number(value));
        else
            m_fields[i]->clear();
    }
}

bool IpAddressEdit::checkValid()
{
    for (const QLineEdit *field : m_fields) {
        if (field->text().isEmpty()) {
            setInvalid(true);
            return false;
        }
    }

    if (m_mode == IPv4) {
        setInvalid(false);
        return true;
    }

    quint32 mask = 0;
    for (const QLineEdit *field : m_fields)
        mask = (mask << 8) | field->text().toUInt(nullptr, 10);

    // The complement of a mask whose ones run unbroken from the top bit shares
    // no bit with its negation; any gap leaves one in common.
    const bool valid = mask != 0 && (~mask & (0u - mask)) == 0;
    setInvalid(!valid);
    return valid;
}

IpAddressEdit::Mode IpAddressEdit::mode() const
{
    return m_mode;
}

void IpAddressEdit::setMode(Mode mode)
{
    m_mode = mode;
    updateValidators();
    nameFields();
}

void IpAddressEdit::updateValidators()
{
    QRegularExpressionValidator *previous = m_validator;
    m_validator = createValidator();
    for (QLineEdit *field : m_fields)
        field->setValidator(m_validator);
    // No field refers to the old validator any more; keeping it would add one
    // child per call for the widget's lifetime.
    delete previous;
}

bool IpAddressEdit::isInvalid() const
{
    return m_invalid;
}

void IpAddressEdit::setInvalid(bool invalid)
{
    if (m_invalid == invalid)
        return;
    m_invalid = invalid;

    // Style sheet rules that test a property are only evaluated when a widget
    // is polished, so the widget and its fields are polished again.
    style()->unpolish(this);
    style()->polish(this);
    for (QLineEdit *field : m_fields) {
        field->setProperty("invalid", invalid);
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
    update();
}

bool IpAddressEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int index = fieldIndex(watched);
        if (index >= 0 && handleKey(index, static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void IpAddressEdit::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    // A plain QWidget subclass draws no style sheet frame or background of
    // its own; the style has to be asked for them.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void IpAddressEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        for (QLineEdit *field : m_fields)
            field->setEnabled(isEnabled());
    }
    QWidget::changeEvent(event);
}

QRegularExpressionValidator *IpAddressEdit::createValidator()
{
    return new QRegularExpressionValidator(QRegularExpression(octetPattern), this);
}

void IpAddressEdit::advanceFrom(int index, const QString &text)
{
    if (text.size() != 3 || index >= lastField)
        return;
    QLineEdit *next = m_fields[static_cast<size_t>(index + 1)];
    next->setFocus(Qt::OtherFocusReason);
    next->selectAll();
}

bool IpAddressEdit::handleKey(int index, const QKeyEvent *event)
{
    QLineEdit *field = m_fields[static_cast<size_t>(index)];
    QLineEdit *previous = index > 0 ? m_fields[static_cast<size_t>(index - 1)] : nullptr;
    QLineEdit *next = index < lastField ? m_fields[static_cast<size_t>(index + 1)] : nullptr;

    switch (event->key()) {
    case Qt::Key_Right:
        if (!next || field->cursorPosition() != field->text().size())
            return false;
        next->setFocus(Qt::OtherFocusReason);
        next->setCursorPosition(0);
        return true;
    case Qt::Key_Left:
        if (!previous || field->cursorPosition() != 0)
            return false;
        previous->setFocus(Qt::OtherFocusReason);
        previous->setCursorPosition(previous->text().size());
        return true;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        if (!next || field->text().isEmpty())
            return false;
        next->setFocus(Qt::OtherFocusReason);
        next->selectAll();
        return true;
    case Qt::Key_Backspace:
        if (!previous || !field->text().isEmpty())
            return false;
        previous->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_V:
        if (!event->modifiers().testFlag(Qt::ControlModifier))
            return false;
        pasteFromClipboard();
        return true;
    default:
        return false;
    }
}

void IpAddressEdit::pasteFromClipboard()
{
    setText(QGuiApplication::clipboard()->text(QClipboard::Clipboard).trimmed());
    QLineEdit *last = m_fields[lastField];
    last->setFocus(Qt::OtherFocusReason);
    last->setCursorPosition(last->text().size());
}

int IpAddressEdit::fieldIndex(const QObject *object) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i] == object)
            return static_cast<int>(i);
    }
    return -1;
}
