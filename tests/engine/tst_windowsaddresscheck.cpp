#include "NetLab.h"

#include "engine/AddressCheck.h"
#include "engine/PacedAddressCheck.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

// The Windows address check (IP Helper ARP, IcmpSendEcho2, TCP) against the
// lab's hosts (netlab.sh --hosts), in one batch as the dialogs and Assign
// Addresses ask it: several echoes in flight and after one another, some
// answered and some ending by their own time.
class tst_WindowsAddressCheck final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void outcome_data();
    void outcome();

private:
    QVector<AddressCheck::Outcome> m_outcomes;
};

namespace {
struct Row
{
    const char *name;
    const char *address;
    AddressCheck::Use use;
    // Anchored; empty for any text.
    QString pattern;
};

const QVector<Row> &rows()
{
    static const QVector<Row> table = {
        {"free on the PC's network", "10.71.1.200", AddressCheck::Use::Free,
         QStringLiteral("10\\.71\\.1\\.200 is free: nothing answers ARP")},
        {"the PC's own address", "10.71.1.1", AddressCheck::Use::InUse,
         QStringLiteral("10\\.71\\.1\\.1 is this PC's own address: in use")},
        {"the PC's second address on one adapter", "10.71.2.1", AddressCheck::Use::InUse,
         QStringLiteral("10\\.71\\.2\\.1 is this PC's own address: in use")},
        {"another host answers ARP", "10.74.0.10", AddressCheck::Use::InUse,
         QStringLiteral("10\\.74\\.0\\.10 is in use by another host \\(MAC ([0-9A-F]{2}-){5}[0-9A-F]{2}\\)")},
        {"answers ping", "10.73.9.20", AddressCheck::Use::InUse,
         QStringLiteral("10\\.73\\.9\\.20 answers ping: in use")},
        {"refuses TCP, no ping", "10.73.9.30", AddressCheck::Use::InUse,
         QStringLiteral("10\\.73\\.9\\.30 answers on TCP port (80|443|22): in use")},
        {"nothing behind the router", "10.73.9.50", AddressCheck::Use::Free, QString()},
        {"answers ping, after echoes that ended", "10.73.9.20", AddressCheck::Use::InUse,
         QStringLiteral("10\\.73\\.9\\.20 answers ping: in use")},
        {"no route", "10.99.0.5", AddressCheck::Use::Untested,
         QStringLiteral("10\\.99\\.0\\.5 could not be checked: no route to it")},
    };
    return table;
}

// Each address's time: ten times what an answer in the lab needs on a busy
// machine; the check ends every address at it, answered or not.
constexpr int LabBudgetMs = 4000;
} // namespace

void tst_WindowsAddressCheck::initTestCase()
{
    NetLab::requireRouted();
    QVERIFY2(!qEnvironmentVariable("SKERROW_LAB_HOSTS_NS").isEmpty(),
             "needs the lab's other hosts: tests/lab/netlab.sh --hosts");
    QVector<AddressCheck::Request> requests;
    for (const Row &row : rows())
        requests.append({QHostAddress(QString::fromLatin1(row.address)), BaseDeviceInfo()});

    AddressCheck *check = AddressCheck::create(nullptr, this);
    auto *paced = qobject_cast<PacedAddressCheck *>(check);
    QVERIFY(paced);
    paced->setBudgetMs(LabBudgetMs);
    m_outcomes.resize(requests.size());
    connect(check, &AddressCheck::checked, this, [this](int index, const AddressCheck::Outcome &outcome) {
        if (index >= 0 && index < m_outcomes.size())
            m_outcomes[index] = outcome;
    });
    QSignalSpy finished(check, &AddressCheck::finished);
    check->start(requests);
    // Only against hanging: every address ends at its time.
    QVERIFY(finished.wait(120000));
    delete check;
}

void tst_WindowsAddressCheck::outcome_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < rows().size(); ++i)
        QTest::newRow(rows()[i].name) << i;
}

void tst_WindowsAddressCheck::outcome()
{
    QFETCH(int, index);
    const Row &row = rows()[index];
    const AddressCheck::Outcome &seen = m_outcomes.at(index);
    QCOMPARE(seen.address, QHostAddress(QString::fromLatin1(row.address)));
    QVERIFY2(seen.use == row.use, qPrintable(seen.text));
    if (!row.pattern.isEmpty())
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(row.pattern)).match(seen.text).hasMatch(),
                 qPrintable(seen.text));
}

QTEST_GUILESS_MAIN(tst_WindowsAddressCheck)
#include "tst_windowsaddresscheck.moc"
