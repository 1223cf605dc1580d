#pragma once

#include "commissioning/CommissioningRun.h"
#include "engine/AddressCheck.h"

#include <QPointer>
#include <QVector>

// An address check played by the test: it notes what it is asked and
// answers only when the test says so, as the real one answers from the
// event loop.
class PlayedAddressCheck final : public AddressCheck
{
    Q_OBJECT

public:
    using AddressCheck::AddressCheck;

    void start(const QVector<Request> &requests) override;
    void cancel() override { cancelled = true; }

    // Answers request INDEX.
    void answer(int index, Use use, const QString &text = QString(), const QString &mac = QString());
    // Answers every request not yet answered with USE, then ends.
    void answerAll(Use use, const QString &text = QString());
    void end();

    QVector<Request> requests;
    QVector<bool> answered;
    bool cancelled = false;
};

// Makes the played checks, and keeps them for the test to answer.
class PlayedChecks
{
public:
    CommissioningRun::CheckFactory factory();
    PlayedAddressCheck *last() const { return m_made.isEmpty() ? nullptr : m_made.last().data(); }
    int count() const { return m_made.size(); }

private:
    QVector<QPointer<PlayedAddressCheck>> m_made;
};
