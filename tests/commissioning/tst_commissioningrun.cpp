/*
 * Tests the order in which a commissioning run checks addresses, sends them, verifies them and
 * retries, with no network or devices. PlayedAddressCheck and PlayedFamily give their outcomes
 * when the test calls answer(), end() or endLast(), so it can look at the run in between. The full
 * path is setRows(), check(), apply(), then verify() and retryFailed(), and signal spies count how
 * often a stage reports its end. An address in use is held back unless the user insists, while one
 * that could not be checked is still sent.
 */
#include "MessageCapture.h"
#include "PlayedAddressCheck.h"
#include "PlayedFamily.h"

#include "commissioning/CommissioningRun.h"
#include "engine/DeviceManager.h"
#include "model/DeviceTypes.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using Action = AddressPlan::Action;
using Use = AddressCheck::Use;

BaseDeviceInfo torvane(const QString &serial, const QString &ip = QStringLiteral("192.168.1.254"))
{
    BaseDeviceInfo info;
    info.deviceType = Torvane;
    info.serialNumber = serial;
    info.ipAddress = ip;
    info.name = QStringLiteral("Rack ") + serial;
    return info;
}

AddressPlan::Row fixedRow(const QString &serial, const QString &address, int line)
{
    AddressPlan::Row row;
    row.device = torvane(serial);
    row.line = line;
    row.assignment.automatic = false;
    row.assignment.ipAddress = address;
    row.assignment.subnetMask = QStringLiteral("255.255.255.0");
    row.assignment.gateway = QStringLiteral("0.0.0.0");
    return row;
}

} // namespace

// The commissioning run's steps with a family and an address check played
// by the test: what the check's outcome makes of a row, that nothing fixed is
// sent unchecked, and a stop between devices.
class tst_CommissioningRun final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void checkOutcomes_data();
    void checkOutcomes();
    void onlyFixedChangesAreChecked();
    void nothingFixedGoesOutUnchecked();
    void cancelledCheckSendsNothing();
    void cancelStopsBeforeTheNextDevice();
    void retryReachesTheDeviceWhereItAnswers();

private:
    std::unique_ptr<DeviceManager> m_manager;
    PlayedFamily *m_family = nullptr;
    std::unique_ptr<CommissioningRun> m_run;
    PlayedChecks m_checks;
};

// Runs before every test and every data row, so no check, call or row state carries over. The
// factory is taken from m_checks after that has been replaced by a fresh one.
void tst_CommissioningRun::init()
{
    m_manager = std::make_unique<DeviceManager>();
    m_family = new PlayedFamily(Torvane);
    m_manager->AddDevice(m_family);
    m_checks = PlayedChecks();
    m_run = std::make_unique<CommissioningRun>(m_manager.get());
    m_run->setCheckFactory(m_checks.factory());
}

void tst_CommissioningRun::cleanup()
{
    // The run goes first, as it was built on a pointer to the manager.
    m_run.reset();
    m_manager.reset();
}

void tst_CommissioningRun::checkOutcomes_data()
{
    QTest::addColumn<int>("use");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<bool>("assignEvenIfInUse");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("status");

    const int free = int(Use::Free);
    const int inUse = int(Use::InUse);
    const int untested = int(Use::Untested);
    const QString said = QStringLiteral("10.0.0.11 is in use by another host (MAC 00-11-22-33-44-55)");
    QTest::newRow("free") << free << "10.0.0.11 is free"
                          << "" << false << true << "Ready";
    // The check's text becomes a sentence: a full stop is added here, but not in the next row,
    // where the text already ends with one.
    QTest::newRow("in use") << inUse << said << "00-11-22-33-44-55" << false << false << said + ".";
    QTest::newRow("in use, the check's text ends its sentence") << inUse << "10.0.0.11 answers ping."
                                                                << "" << false << false << "10.0.0.11 answers ping.";
    QTest::newRow("in use, no text") << inUse << ""
                                     << "00-11-22-33-44-55" << false << false
                                     << "10.0.0.11 is in use by another host (MAC 00-11-22-33-44-55).";
    QTest::newRow("in use, nothing known") << inUse << ""
                                           << "" << false << false << "10.0.0.11 is in use by another host.";
    QTest::newRow("in use, assigned even so")
        << inUse << said << "00-11-22-33-44-55" << true << true << "Ready, although " + said + ".";
    // An address that could not be checked is not treated as in use: it is sent, and the status
    // passes on what the check said.
    QTest::newRow("could not be checked")
        << untested << "no reply to ARP: the interface is down"
        << "" << false << true << "Ready (10.0.0.11 could not be checked: no reply to ARP: the interface is down)";
    QTest::newRow("could not be checked, nothing said")
        << untested << ""
        << "" << false << true << "Ready (10.0.0.11 could not be checked)";
    QTest::newRow("could not be checked, assigned even so")
        << untested << ""
        << "" << true << true << "Ready (10.0.0.11 could not be checked)";
}

void tst_CommissioningRun::checkOutcomes()
{
    QFETCH(int, use);
    QFETCH(QString, text);
    QFETCH(QString, mac);
    QFETCH(bool, assignEvenIfInUse);
    QFETCH(bool, sent);
    QFETCH(QString, status);

    MessageCapture log;
    m_run->setAssignEvenIfInUse(assignEvenIfInUse);
    m_run->setRows({fixedRow(QStringLiteral("T1"), QStringLiteral("10.0.0.11"), 2)});
    QVERIFY(m_run->needsCheck());
    QSignalSpy checkDone(m_run.get(), &CommissioningRun::checkFinished);
    m_run->check();
    QVERIFY(m_checks.last());
    QCOMPARE(m_run->state(0).status, QStringLiteral("Checking whether 10.0.0.11 is free..."));
    QVERIFY(checkDone.isEmpty());
    m_checks.last()->answer(0, static_cast<Use>(use), text, mac);
    m_checks.last()->end();
    QCOMPARE(checkDone.size(), 1);
    // An outcome of any kind settles the question, Untested included: the row does not ask for
    // another check.
    QVERIFY(!m_run->needsCheck());

    QCOMPARE(m_run->state(0).status, status);
    QCOMPARE(m_run->rows().at(0).action, sent ? Action::Change : Action::Refused);
    QCOMPARE(m_run->state(0).failed, !sent);
    // 0x0A00000B is 10.0.0.11. The address stays listed as in use even when the user chose to
    // assign it.
    QCOMPARE(m_run->addressesInUse().contains(0x0A00000B), use == int(Use::InUse));

    QSignalSpy applied(m_run.get(), &CommissioningRun::applyFinished);
    m_run->apply();
    // apply() sends at once because the check is already done. A refused row makes no call, and
    // then applyFinished has to come without an endLast().
    QCOMPARE(m_family->calls.size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(m_family->calls.first().assignment.ipAddress, QStringLiteral("10.0.0.11"));
        m_family->endLast(true, QStringLiteral("Confirmed"));
    }
    QCOMPARE(applied.size(), 1);
    // Assigning an address in use is the user's choice, and logged.
    const bool anyway = sent && use == int(Use::InUse);
    QCOMPARE(log.startingWith(QStringLiteral("Assign addresses: assigning")).size(), anyway ? 1 : 0);
    if (anyway)
        QVERIFY(log.startingWith(QStringLiteral("Assign addresses: assigning"))
                    .first()
                    .contains(QLatin1String("even though it is in use by another host")));
}

void tst_CommissioningRun::onlyFixedChangesAreChecked()
{
    AddressPlan::Row automatic = fixedRow(QStringLiteral("T2"), QString(), 3);
    // Drops the fixed values fixedRow() filled in, so the row has no address to check.
    automatic.assignment = AddressAssignment();
    AddressPlan::Row refused = fixedRow(QStringLiteral("T3"), QStringLiteral("10.0.0.13"), 4);
    refused.action = Action::Refused;
    refused.reason = QStringLiteral("The gateway is off the subnet.");
    AddressPlan::Row other = fixedRow(QStringLiteral("O1"), QStringLiteral("10.0.0.14"), 5);
    other.action = Action::NotChangeable;
    m_run->setRows({fixedRow(QStringLiteral("T1"), QStringLiteral("10.0.0.11"), 2), automatic, refused, other,
                    fixedRow(QStringLiteral("T5"), QStringLiteral("10.0.0.15"), 6)});
    m_run->check();
    QCOMPARE(m_checks.count(), 1);
    const QVector<AddressCheck::Request> requests = m_checks.last()->requests;
    // Of the five rows only T1 and T5 are asked about, so request numbers are not row numbers:
    // request 1 belongs to row 4.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).address, QHostAddress(QStringLiteral("10.0.0.11")));
    QCOMPARE(requests.at(0).device.serialNumber, QStringLiteral("T1"));
    QCOMPARE(requests.at(1).address, QHostAddress(QStringLiteral("10.0.0.15")));
    QCOMPARE(m_run->state(2).status, QStringLiteral("The gateway is off the subnet."));
    m_checks.last()->answerAll(Use::Free);

    // What the check knows stays known: the same rows again ask nothing.
    QSignalSpy checkDone(m_run.get(), &CommissioningRun::checkFinished);
    // Both addresses already have an outcome, so check() reports its end at once and the factory
    // makes no second check.
    m_run->setRows(m_run->rows());
    m_run->check();
    QCOMPARE(checkDone.size(), 1);
    QCOMPARE(m_checks.count(), 1);
}

// apply() is called without check() before it: it has to start the check itself, hold back both
// rows until that ends, and then send what the outcome allows.
void tst_CommissioningRun::nothingFixedGoesOutUnchecked()
{
    m_run->setRows({fixedRow(QStringLiteral("T1"), QStringLiteral("10.0.0.11"), 2),
                    fixedRow(QStringLiteral("T2"), QStringLiteral("10.0.0.12"), 3)});
    QSignalSpy applied(m_run.get(), &CommissioningRun::applyFinished);
    m_run->apply();
    QVERIFY(m_family->calls.isEmpty());
    QVERIFY(m_checks.last());
    m_checks.last()->answer(0, Use::InUse, QStringLiteral("10.0.0.11 answers ping"));
    // A check that ends without a word on an address has not checked it.
    m_checks.last()->end();
    // Silence counts as untested, and untested is sent, so T2 goes out although the check gave no
    // answer for its address.
    QCOMPARE(m_run->state(1).check, CommissioningRun::Check::Untested);
    QCOMPARE(m_run->state(1).checkText, QStringLiteral("the check gave no outcome"));
    QCOMPARE(m_family->calls.size(), 1);
    QCOMPARE(m_family->calls.first().device.serialNumber, QStringLiteral("T2"));
    m_family->endLast(true, QStringLiteral("Confirmed"));
    QCOMPARE(applied.size(), 1);
    // None, not Failed: T1 was held back by the check and never attempted.
    QCOMPARE(m_run->state(0).outcome, CommissioningRun::Outcome::None);
    QCOMPARE(m_run->state(0).status, QStringLiteral("10.0.0.11 answers ping."));
}

void tst_CommissioningRun::cancelledCheckSendsNothing()
{
    m_run->setRows({fixedRow(QStringLiteral("T1"), QStringLiteral("10.0.0.11"), 2)});
    QSignalSpy checkDone(m_run.get(), &CommissioningRun::checkFinished);
    QSignalSpy applied(m_run.get(), &CommissioningRun::applyFinished);
    m_run->apply();
    // A QPointer turns null when the check is destroyed, which the last line of this test waits
    // for. A plain pointer would dangle by then.
    QPointer<PlayedAddressCheck> check = m_checks.last();
    QVERIFY(check);
    m_run->cancel();
    QVERIFY(check->cancelled);
    // The check was started by apply(), so one cancel() has to end both stages, each reported
    // once.
    QCOMPARE(checkDone.size(), 1);
    QCOMPARE(applied.size(), 1);
    QVERIFY(!m_run->isChecking());
    // Still unchecked, and not sent.
    QVERIFY(m_run->needsCheck());
    QCOMPARE(m_run->state(0).status, QStringLiteral("Ready"));
    QVERIFY(m_family->calls.isEmpty());
    // A cancelled check says nothing more (and the run would not listen).
    QTRY_VERIFY(!check);
}

void tst_CommissioningRun::cancelStopsBeforeTheNextDevice()
{
    // With no factory there is no check, so apply() sends the first row straight away.
    m_run->setCheckFactory({});
    m_run->setRows({fixedRow(QStringLiteral("T1"), QStringLiteral("10.0.0.11"), 2),
                    fixedRow(QStringLiteral("T2"), QStringLiteral("10.0.0.12"), 3),
                    fixedRow(QStringLiteral("T3"), QStringLiteral("10.0.0.13"), 4)});
    QSignalSpy began(m_run.get(), &CommissioningRun::rowBegan);
    QSignalSpy applied(m_run.get(), &CommissioningRun::applyFinished);
    m_run->apply();
    QCOMPARE(began.size(), 1);
    m_run->cancel();
    // The device under way is not cut short.
    QVERIFY(m_run->isApplying());
    QVERIFY(applied.isEmpty());
    m_family->endLast(true, QStringLiteral("Confirmed"));
    QCOMPARE(applied.size(), 1);
    QCOMPARE(m_family->calls.size(), 1);
    QCOMPARE(m_run->state(0).status, QStringLiteral("Confirmed"));
    // The rows not reached count as failed, not as untouched, so the report does not leave them
    // without an outcome.
    for (const int row : {1, 2}) {
        QCOMPARE(m_run->state(row).outcome, CommissioningRun::Outcome::Failed);
        QCOMPARE(m_run->state(row).status, QStringLiteral("Cancelled"));
    }
    QCOMPARE(m_run->report().at(2).status, QStringLiteral("Cancelled"));
}

void tst_CommissioningRun::retryReachesTheDeviceWhereItAnswers()
{
    m_run->setCheckFactory({});
    int searches = 0;
    m_run->setSearchStarter([&searches] { ++searches; });
    m_run->setRows({fixedRow(QStringLiteral("T1"), QStringLiteral("10.0.0.11"), 2),
                    fixedRow(QStringLiteral("T2"), QStringLiteral("10.0.0.12"), 3),
                    fixedRow(QStringLiteral("T3"), QStringLiteral("10.0.0.13"), 4)});
    m_run->apply();
    // Each endLast() ends the call under way and so starts the next, which is why three in a row
    // serve T1, T2 and T3.
    m_family->endLast(true, QStringLiteral("Confirmed"));
    m_family->endLast(true, QStringLiteral("Confirmed"));
    m_family->endLast(false, QStringLiteral("Device did not confirm the new settings."));
    QSignalSpy verified(m_run.get(), &CommissioningRun::verifyFinished);
    m_run->verify();
    // verify() asks for a search through the starter. The test then plays the answers by emitting
    // the manager's signals, and searchEnded closes the verification.
    QCOMPARE(searches, 1);
    QCOMPARE(m_run->state(2).verificationText, QString());
    Q_EMIT m_manager->dataReady(torvane(QStringLiteral("T1"), QStringLiteral("10.0.0.11")));
    Q_EMIT m_manager->dataReady(torvane(QStringLiteral("T2"), QStringLiteral("192.168.1.77")));
    Q_EMIT m_manager->searchEnded();
    QCOMPARE(verified.size(), 1);
    QCOMPARE(m_run->state(1).verificationText, QStringLiteral("Not found at 10.0.0.12 (answers from 192.168.1.77)"));
    QCOMPARE(m_run->rowsToRetry(), (QVector<int>{1, 2}));

    m_run->retryFailed();
    QCOMPARE(m_family->calls.size(), 4);
    QCOMPARE(m_family->calls.at(3).device.ipAddress, QStringLiteral("192.168.1.77"));
    QCOMPARE(m_family->calls.at(3).assignment.ipAddress, QStringLiteral("10.0.0.12"));
    m_family->endLast(true, QStringLiteral("Confirmed"));
    // Ending T2's retry starts T3's: calls 0 to 2 are the first pass, 3 and 4 the retry.
    QCOMPARE(m_family->calls.at(4).device.serialNumber, QStringLiteral("T3"));
}

QTEST_GUILESS_MAIN(tst_CommissioningRun)
#include "tst_commissioningrun.moc"
