#include "ui/SearchRangesDialog.h"

#include "ui/SearchRangesEdit.h"
#include "services/SearchSettings.h"
#include "services/Settings.h"
#include "engine/DeviceManager.h"
#include "engine/SearchRange.h"
#include "engine/SweepPlan.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

SearchRangesDialog::SearchRangesDialog(DeviceManager *manager, QWidget *parent)
    : QDialog(parent)
    , m_manager(manager)
    , m_probesPerSecond(SearchSettings::probesPerSecond())
    , m_sweepRounds(SearchSettings::sweepRounds())
{
    setObjectName(QStringLiteral("SearchRangesDialog"));
    setWindowTitle(tr("Search Ranges"));
    buildForm();

    // As the settings hold it, also an entry written there by hand that the
    // search leaves out: the user sees it marked and can mend it.
    m_editor->setEntries(SearchSettings::ranges());
    m_editor->moveCursor(QTextCursor::End);
    m_editor->setFocus();
    connect(m_editor, &SearchRangesEdit::checked, this, &SearchRangesDialog::showCheck);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &SearchRangesDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &SearchRangesDialog::reject);
    showCheck();
}

SearchRangesDialog::~SearchRangesDialog() = default;

void SearchRangesDialog::editSiteRanges(const QString &siteName, const QStringList &ranges)
{
    m_forSite = true;
    setWindowTitle(siteName.isEmpty() ? tr("Search Ranges of the Site") : tr("Search Ranges of %1").arg(siteName));
    m_editor->setEntries(ranges);
    m_editor->moveCursor(QTextCursor::End);
    showCheck();
}

void SearchRangesDialog::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    // Texts that do not wrap: a wrapped one makes the layout's minimum
    // height depend on its width, and at a large scale squeezes the rest.
    const QString meaning = tr("Networks behind a router, searched address by address besides this PC's own "
                               "networks:\na network 10.20.30.0/24, a span 10.20.30.10-10.20.30.200 or one "
                               "address, one a line.");
    auto *intro = new QLabel(meaning, this);
    intro->setObjectName(QStringLiteral("labelIntro"));
    intro->setTextFormat(Qt::PlainText);
    layout->addWidget(intro);

    m_editor = new SearchRangesEdit(this);
    m_editor->setObjectName(QStringLiteral("textRanges"));
    m_editor->setAccessibleName(tr("Search ranges"));
    m_editor->setAccessibleDescription(QString(meaning).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    intro->setBuddy(m_editor);
    layout->addWidget(m_editor, 1);

    // What a screen reader reads for the marks beside the lines, which are
    // painted; entries come from the user or a settings file: plain text.
    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("labelProblems"));
    m_problems->setTextFormat(Qt::PlainText);
    layout->addWidget(m_problems);

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("labelTotal"));
    m_total->setTextFormat(Qt::PlainText);
    layout->addWidget(m_total);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    m_ok = m_buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("pushOk"));
    layout->addWidget(m_buttons);
}

void SearchRangesDialog::showEvent(QShowEvent *event)
{
    // Room for the reasons beside the lines, as far as the screen allows.
    // The layout keeps the dialog's minimum, which grows with the wrong
    // lines named below the list, so that no text is ever cut.
    layout()->activate();
    const QSize room = screen()->availableGeometry().size() * 9 / 10;
    resize(size().expandedTo(sizeHint()).boundedTo(room));
    QDialog::showEvent(event);
}

void SearchRangesDialog::showCheck()
{
    const QVector<SearchRangesEdit::Problem> &problems = m_editor->problems();
    m_ok->setEnabled(problems.isEmpty());
    if (!problems.isEmpty()) {
        QStringList lines;
        for (int i = 0; i < problems.size() && i < NamedProblemsAtMost; ++i)
            lines.append(tr("Line %1: %2").arg(problems.at(i).line).arg(problems.at(i).reason));
        // The dialog grows with every line named: the rest are counted.
        if (problems.size() > NamedProblemsAtMost)
            lines.append(tr("And %1 more wrong lines, marked in the list.").arg(problems.size() - NamedProblemsAtMost));
        m_problems->setText(lines.join(QLatin1Char('\n')));
        m_problems->show();
        m_total->hide();
        // The dialog grows to the lines named at once, not at the next turn
        // of the event loop, so that no key typed meanwhile meets a cut text.
        layout()->activate();
        return;
    }
    m_problems->hide();
    m_problems->clear();
    const quint64 addresses = addressCount(m_editor->entries());
    if (addresses == 0) {
        m_total->setText(tr("No search ranges: a search asks this PC's own networks alone."));
    } else {
        m_total->setText(tr("%1 %2: the sweep takes %3 (%4, %5 probes an address, %6 a second).")
                             .arg(addresses)
                             .arg(addresses == 1 ? tr("address") : tr("addresses"))
                             .arg(sweepTime(addresses, m_probesPerSecond, m_sweepRounds))
                             .arg(m_sweepRounds == 1
                                      ? tr("1 round")
                                      : tr("up to %1 rounds over the addresses that do not answer").arg(m_sweepRounds))
                             .arg(Families)
                             .arg(m_probesPerSecond));
    }
    m_total->show();
}

QStringList SearchRangesDialog::ranges() const
{
    return m_editor->entries();
}

quint64 SearchRangesDialog::addressCount(const QStringList &entries)
{
    // Overlapping entries probe their common addresses once.
    std::vector<std::pair<quint32, quint32>> spans;
    for (const QString &entry : entries) {
        const SearchRange range = SearchRange::parse(entry);
        if (range.isValid())
            spans.emplace_back(range.first(), range.last());
    }
    std::sort(spans.begin(), spans.end());
    quint64 count = 0;
    quint64 next = 0;
    for (const auto &[first, last] : spans) {
        const quint64 from = std::max<quint64>(first, next);
        if (last >= from) {
            count += quint64(last) - from + 1;
            next = quint64(last) + 1;
        }
    }
    return count;
}

QString SearchRangesDialog::sweepTime(quint64 addresses, int probesPerSecond, int rounds)
{
    rounds = std::max(1, rounds);
    const double seconds = rounds * (double(addresses) * Families / std::max(1, probesPerSecond))
        + (rounds - 1) * SweepPlan::DefaultRoundGapMs / 1000.0;
    if (seconds < 1)
        return tr("less than a second");
    if (seconds < 90) {
        const int whole = qRound(seconds);
        return whole == 1 ? tr("about 1 second") : tr("about %1 seconds").arg(whole);
    }
    return tr("about %1 minutes").arg(qRound(seconds / 60));
}

void SearchRangesDialog::accept()
{
    if (!m_editor->problems().isEmpty())
        return;
    const QStringList entries = ranges();
    if (!m_forSite) {
        SearchSettings::setRanges(entries);
        Settings::instance()->sync();
    }
    // The next search sweeps them; the running one goes on with its plan.
    m_manager->setSearchRanges(entries);
    QDialog::accept();
}
