// Runs the address check on the addresses its arguments name, as the user
// it is started as, and prints each outcome: what tst_addresscheck reads, so
// that the check runs without privileges while the test sets the lab up as
// root.
//
//   addresscheck-run [--budget MS] ADDRESS[,ip=CURRENT][,mac=MAC][,serial=S][,type=N]...
//
// Prints one line per address, "checked INDEX USE MAC|TEXT" (USE free,
// in-use or untested; MAC "-" when none), then "finished".
#include "services/FamilyRegistry.h"
#include "engine/AddressCheck.h"
#include "engine/DeviceManager.h"
#include "engine/PacedAddressCheck.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

namespace {
const char *useWord(AddressCheck::Use use)
{
    switch (use) {
    case AddressCheck::Use::Free:
        return "free";
    case AddressCheck::Use::InUse:
        return "in-use";
    case AddressCheck::Use::Untested:
        break;
    }
    return "untested";
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int budgetMs = PacedAddressCheck::DefaultBudgetMs;
    if (args.size() >= 2 && args.first() == QLatin1String("--budget")) {
        budgetMs = args.at(1).toInt();
        args = args.mid(2);
    }
    QVector<AddressCheck::Request> requests;
    for (const QString &arg : qAsConst(args)) {
        const QStringList parts = arg.split(QLatin1Char(','));
        AddressCheck::Request request;
        request.address = QHostAddress(parts.first());
        for (const QString &part : parts.mid(1)) {
            const QString key = part.section(QLatin1Char('='), 0, 0);
            const QString value = part.section(QLatin1Char('='), 1);
            if (key == QLatin1String("ip"))
                request.device.ipAddress = value;
            else if (key == QLatin1String("mac"))
                request.device.macAddress = value;
            else if (key == QLatin1String("serial"))
                request.device.serialNumber = value;
            else if (key == QLatin1String("type"))
                request.device.deviceType = value.toInt();
        }
        requests.append(request);
    }

    DeviceManager manager;
    FamilyRegistry::addAllFamilies(&manager);
    AddressCheck *check = AddressCheck::create(&manager, &app);
    if (auto *paced = qobject_cast<PacedAddressCheck *>(check))
        paced->setBudgetMs(budgetMs);
    QObject::connect(check, &AddressCheck::checked, &app, [](int index, const AddressCheck::Outcome &outcome) {
        std::printf("checked %d %s %s|%s\n", index, useWord(outcome.use),
                    outcome.answeringMac.isEmpty() ? "-" : qPrintable(outcome.answeringMac), qPrintable(outcome.text));
        std::fflush(stdout);
    });
    QObject::connect(check, &AddressCheck::finished, &app, [] {
        std::printf("finished\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    check->start(requests);
    return app.exec();
}
