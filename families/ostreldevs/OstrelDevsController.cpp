#include "families/ostreldevs/OstrelDevsController.h"

#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "families/ostreldevs/OstrelDevsWorker.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

OstrelDevsController::OstrelDevsController()
{
    qRegisterMetaType<JsonData>("JsonData");
    m_worker = new OstrelDevsWorker;
    connect(this, &OstrelDevsController::jsonSendGet, worker(), &OstrelDevsWorker::JsonSendGet);
}

OstrelDevsWorker *OstrelDevsController::worker() const
{
    return static_cast<OstrelDevsWorker *>(m_worker);
}

DeviceTypes OstrelDevsController::DeviceType() const
{
    return OstrelDevs;
}

void OstrelDevsController::ShowDialog(QWidget *parent, BaseDeviceInfo info)
{
    // One exchange at a time: a request while one is outstanding is ignored.
    // Claimed here, not when the worker gets to it, so that a second request
    // made before the first is sent is ignored too.
    if (!worker()->claimRequest())
        return;

    // Shown only once the device's settings have arrived.
    auto *dialog = new OstrelDevsSetupDlg(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    // Whichever of the two outcomes comes first cuts both connections, and
    // settles the request: a signal already queued for this dialog when the
    // connections were cut is still delivered, and may be the next request's
    // outcome (a failure is handled here only after the next request has
    // been asked for and answered).
    auto arrivedConnection = std::make_shared<QMetaObject::Connection>();
    auto errorConnection = std::make_shared<QMetaObject::Connection>();
    auto settled = std::make_shared<bool>(false);
    *arrivedConnection = connect(worker(), &OstrelDevsWorker::jsonArrived, dialog,
                                 [dialog, arrivedConnection, errorConnection, settled](const JsonData &data) {
                                     if (*settled)
                                         return;
                                     *settled = true;
                                     QObject::disconnect(*arrivedConnection);
                                     QObject::disconnect(*errorConnection);
                                     dialog->InitDialog(data);
                                     dialog->open();
                                 });
    *errorConnection = connect(worker(), &OstrelDevsWorker::tcpError, dialog,
                               [dialog, arrivedConnection, errorConnection, settled] {
                                   if (*settled)
                                       return;
                                   *settled = true;
                                   QObject::disconnect(*arrivedConnection);
                                   QObject::disconnect(*errorConnection);
                                   dialog->deleteLater();
                               });
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The write is outstanding from here on, as the read was.
        worker()->claimRequest();
        Q_EMIT sendConfigToWorker(dialog->GetConfig());
    });

    Q_EMIT jsonSendGet(info.ipAddress);
}

void OstrelDevsController::SettingsApplied(QString msg)
{
    auto *box = new QMessageBox(QApplication::activeWindow());
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Settings Applied"));
    box->setTextFormat(Qt::RichText);
    // The status is the worker's own word, but it still goes into markup.
    box->setText(QStringLiteral("<b>Device parameters updated, status: %1.</b>").arg(msg.toHtmlEscaped()));
    box->setInformativeText(
        QStringLiteral("Please wait for the device to reboot and for the new parameters to take effect."));
    box->setStandardButtons(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
