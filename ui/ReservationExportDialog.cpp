/*
 * Asks for a file and a DHCP format, writes a copied reservation list there and reports the
 * outcome in message boxes. offer() is the way in: an empty list gets only a box, any other opens
 * the dialog, whose fileSelected signal leads to exportTo(). The name filter is the only record of
 * the chosen format: format() reads it back by its place in m_filters, so that list keeps the
 * order of the Format values. Dialog and boxes open without blocking and delete themselves when
 * closed.
 */
#include "ui/ReservationExportDialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {
// What the box names of the devices left out, before it counts the rest.
constexpr int NamedLeftOut = 5;

// Only the text of the format's default file name is parsed, so no such file has to exist; the
// suffix is what follows the last dot.
QString suffixOf(ReservationExport::Format format)
{
    return QFileInfo(ReservationExport::fileName(format)).suffix();
}

// Seven devices left out give five names and "... and 2 more."; exactly five give the names alone.
QString leftOutText(const QStringList &leftOut)
{
    QStringList lines = leftOut.mid(0, NamedLeftOut);
    if (leftOut.size() > NamedLeftOut)
        lines.append(QCoreApplication::translate("ReservationExportDialog", "... and %1 more.")
                         .arg(leftOut.size() - NamedLeftOut));
    return lines.join(QLatin1Char('\n'));
}
} // namespace

ReservationExportDialog::ReservationExportDialog(const ReservationList &list, QWidget *parent)
    : QFileDialog(parent, tr("Export Reservations"))
    , m_list(list)
{
    setObjectName(QStringLiteral("dialogExportReservations"));
    setAcceptMode(QFileDialog::AcceptSave);
    setAttribute(Qt::WA_DeleteOnClose);
    // Entry i must be the filter of Format(i), since format(), selectFormat() and the
    // filterSelected handler all convert between index and enum value without a further check.
    for (int i = 0; i < ReservationExport::formatNames().size(); ++i) {
        const auto format = ReservationExport::Format(i);
        m_filters.append(QStringLiteral("%1 (*.%2)").arg(ReservationExport::title(format), suffixOf(format)));
    }
    setNameFilters(m_filters);
    setDirectory(QDir::home());
    selectFormat(ReservationExport::Dnsmasq);
    // The file's name follows the format chosen; a name typed meanwhile is
    // the user's to keep only until then.
    connect(this, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        const int index = m_filters.indexOf(filter);
        if (index >= 0) {
            // The default suffix is added to a name typed without one, so it has to change
            // together with the filter.
            setDefaultSuffix(suffixOf(ReservationExport::Format(index)));
            selectFile(ReservationExport::fileName(ReservationExport::Format(index)));
        }
    });
    connect(this, &QFileDialog::fileSelected, this, &ReservationExportDialog::exportTo);
}

ReservationExport::Format ReservationExportDialog::format() const
{
    // An unknown filter gives -1, which must not be cast to a Format; Dnsmasq, the format
    // preselected by the constructor, stands in.
    const int index = m_filters.indexOf(selectedNameFilter());
    return index < 0 ? ReservationExport::Dnsmasq : ReservationExport::Format(index);
}

void ReservationExportDialog::selectFormat(ReservationExport::Format format)
{
    selectNameFilter(m_filters.at(format));
    setDefaultSuffix(suffixOf(format));
    selectFile(ReservationExport::fileName(format));
}

bool ReservationExportDialog::exportTo(const QString &path)
{
    QString error;
    const QString name = QDir::toNativeSeparators(path);
    if (!ReservationExport::save(m_list, format(), path, &error)) {
        showBox(tr("The reservations could not be written to %1: %2").arg(name, error), true);
        return false;
    }
    qDebug() << "Export reservations: written to" << name << "as" << ReservationExport::formatNames().at(format())
             << "| reserved:" << m_list.reservations.size() << "| left out:" << m_list.leftOut.size();
    // A complete export shows no box; the user is told only when devices are missing from the
    // file.
    if (!m_list.leftOut.isEmpty()) {
        showBox(tr("Reservations written to %1: %2. Left out:\n%3")
                    .arg(name)
                    .arg(m_list.reservations.size())
                    .arg(leftOutText(m_list.leftOut)),
                false);
    }
    return true;
}

void ReservationExportDialog::showBox(const QString &text, bool failed)
{
    // The box belongs to the dialog's parent, because the dialog deletes itself on closing and
    // would take a child box with it.
    auto *box = new QMessageBox(failed ? QMessageBox::Warning : QMessageBox::Information, tr("Export Reservations"),
                                text, QMessageBox::Ok, parentWidget());
    box->setObjectName(QStringLiteral("boxExportReservations"));
    // Keeps Qt from reading a path, error or device text that resembles markup as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ReservationExportDialog::offer(const ReservationList &list, QWidget *parent)
{
    if (list.reservations.isEmpty()) {
        auto *box = new QMessageBox(QMessageBox::Information, tr("Export Reservations"),
                                    list.leftOut.isEmpty()
                                        ? tr("There is nothing to reserve.")
                                        : tr("There is nothing to reserve:\n%1").arg(leftOutText(list.leftOut)),
                                    QMessageBox::Ok, parent);
        box->setObjectName(QStringLiteral("boxExportReservations"));
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    (new ReservationExportDialog(list, parent))->open();
}
