#include "families/ostreldevs/OstrelDevsController.h"

#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "families/ostreldevs/OstrelDevsWorker.h"

#include <array>
#include <memory>

OstrelDevsController::OstrelDevsController()
{
    qRegisterMetaType<JsonData>("JsonData");
    m_worker = new OstrelDevsWorker;
    connect(this, &OstrelDevsController::jsonSendGet, worker(), &OstrelDevsWorker::JsonSendGet);
    connect(this, &OstrelDevsController::assignToWorker, worker(), &OstrelDevsWorker::AssignAddress);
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

    // The read ends in exactly one of the two outcomes, which settles it and
    // cuts both connections. The next request's outcome may already be
    // queued for this dialog by then (the worker emits it as soon as this
    // request is released, while these connections still stand), and a
    // queued call is delivered even after its connection was cut: settled,
    // the dialog ignores it.
    struct Read
    {
        std::array<QMetaObject::Connection, 2> connections;
        bool settled = false;
    };
    auto read = std::make_shared<Read>();
    const auto settle = [read] {
        if (read->settled)
            return false;
        read->settled = true;
        for (const QMetaObject::Connection &connection : read->connections)
            QObject::disconnect(connection);
        return true;
    };
    read->connections[0] =
        connect(worker(), &OstrelDevsWorker::jsonArrived, dialog, [this, dialog, settle, info](const JsonData &data) {
            if (!settle())
                return;
            dialog->InitDialog(data);
            // Its own address is the one it reports, which the dialog shows.
            BaseDeviceInfo device = info;
            if (!data.ipAddress.isEmpty())
                device.ipAddress = data.ipAddress;
            dialog->checkAddressFor(manager(), device);
            dialog->open();
        });
    read->connections[1] = connect(worker(), &OstrelDevsWorker::tcpError, dialog, [dialog, settle] {
        if (settle())
            dialog->deleteLater();
    });
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The write is outstanding from here on, as the read was.
        worker()->claimRequest();
        Q_EMIT sendConfigToWorker(dialog->GetConfig());
    });

    Q_EMIT jsonSendGet(info.ipAddress);
}

bool OstrelDevsController::canAssignAddress() const
{
    return true;
}

void OstrelDevsController::assignAddress(quint64 request, const BaseDeviceInfo &device,
                                         const AddressAssignment &assignment)
{
    // The same one exchange at a time as the settings dialog's.
    if (!worker()->claimRequest()) {
        QMetaObject::invokeMethod(
            this,
            [this, request] {
                Q_EMIT assignmentEnded(request, false,
                                       QStringLiteral("Another settings request to an OstrelDevs device is in "
                                                      "progress."));
            },
            Qt::QueuedConnection);
        return;
    }
    Q_EMIT assignToWorker(request, device.ipAddress, assignment);
}

void OstrelDevsController::SettingsApplied(QString msg)
{
    showSettingsApplied(QStringLiteral("Settings Applied"), QStringLiteral("Device parameters updated, status: %1."),
                        msg,
                        QStringLiteral("Please wait for the device to reboot and for the new parameters to take "
                                       "effect."));
}
