#pragma once

#include "commissioning/ReservationExport.h"

#include <QFileDialog>
#include <QStringList>

// "Export Reservations": the file to write and, as its type, the DHCP
// server's format. The reservations are those given when it opens, so that
// a search or a change meanwhile does not alter what is written. A file that
// cannot be written, and the devices left out, are said in a box.
class ReservationExportDialog : public QFileDialog
{
    Q_OBJECT

public:
    ReservationExportDialog(const ReservationList &list, QWidget *parent = nullptr);

    // The format whose type is chosen.
    ReservationExport::Format format() const;
    void selectFormat(ReservationExport::Format format);

    // Writes the reservations to PATH in the chosen format; false, with the
    // reason in a box, when it cannot.
    bool exportTo(const QString &path);

    // Opens the dialog for LIST, or says that there is nothing to reserve.
    static void offer(const ReservationList &list, QWidget *parent);

private:
    void showBox(const QString &text, bool failed);

    ReservationList m_list;
    QStringList m_filters;
};
