#pragma once

#include <QWidget>

#include <array>

class QKeyEvent;
class QLineEdit;
class QRegularExpressionValidator;

// One IPv4 address or subnet mask typed as four octet fields that behave, to
// the keyboard, like a single address field.
class IpAddressEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode WRITE setMode)
    Q_PROPERTY(bool invalid READ isInvalid WRITE setInvalid)

public:
    enum Mode { IPv4 = 0, SubnetMask = 1 };
    Q_ENUM(Mode)

    explicit IpAddressEdit(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool checkValid();

    Mode mode() const;
    void setMode(Mode mode);
    // What the address is, as its label says ("Default gateway"): each part
    // tells a screen reader which address it belongs to. By default the
    // mode's name, "IP address" or "Subnet mask".
    void setFieldName(const QString &name);
    void updateValidators();

    bool isInvalid() const;

public Q_SLOTS:
    void setInvalid(bool invalid);

Q_SIGNALS:
    // Any part changed, by the user or by setText.
    void textChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRegularExpressionValidator *createValidator();
    void advanceFrom(int index, const QString &text);
    bool handleKey(int index, const QKeyEvent *event);
    void pasteFromClipboard();
    int fieldIndex(const QObject *object) const;
    void nameFields();

    std::array<QLineEdit *, 4> m_fields{};
    QRegularExpressionValidator *m_validator = nullptr;
    bool m_invalid = false;
    Mode m_mode = IPv4;
    QString m_fieldName;
};
