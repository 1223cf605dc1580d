/*
 * Stands in for a real address check: it keeps the requests and emits checked() and finished()
 * only when the test calls for them.
 */
#include "PlayedAddressCheck.h"

void PlayedAddressCheck::start(const QVector<Request> &requests)
{
    this->requests = requests;
    answered = QVector<bool>(requests.size(), false);
}

void PlayedAddressCheck::answer(int index, Use use, const QString &text, const QString &mac)
{
    Outcome outcome;
    outcome.address = requests.at(index).address;
    outcome.use = use;
    outcome.text = text;
    outcome.answeringMac = mac;
    // Marked before the signal, so a slot that looks at answered already sees this request as
    // done.
    answered[index] = true;
    Q_EMIT checked(index, outcome);
}

void PlayedAddressCheck::answerAll(Use use, const QString &text)
{
    for (int i = 0; i < requests.size(); ++i) {
        if (!answered.at(i))
            answer(i, use, text);
    }
    end();
}

void PlayedAddressCheck::end()
{
    Q_EMIT finished();
}

CommissioningRun::CheckFactory PlayedChecks::factory()
{
    // The lambda holds this, so the PlayedChecks must outlive the factory.
    return [this](DeviceManager *, QObject *parent) {
        auto *check = new PlayedAddressCheck(parent);
        m_made.append(check);
        return check;
    };
}
