#pragma once

#include <QDialog>
#include <QStringList>

class DeviceManager;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class SearchRangesEdit;

// Edits the networks behind a router that every search probes address by
// address, one entry a line, as the settings hold them. A wrong line is
// marked with its reason and keeps OK off. OK saves the list and hands it
// to the manager for the next search; a running search goes on as it began.
class SearchRangesDialog : public QDialog
{
    Q_OBJECT

public:
    // How many families probe each address: a sweep sends one probe of each.
    static constexpr int Families = 4;
    // The most wrong lines the summary names one by one; the list marks all.
    static constexpr int NamedProblemsAtMost = 5;

    explicit SearchRangesDialog(DeviceManager *manager, QWidget *parent = nullptr);
    ~SearchRangesDialog() override;

    // The entries as OK saves them.
    QStringList ranges() const;
    // Edits the ranges of the open site instead of the saved ones: OK hands
    // them to the manager and leaves the settings alone; the window keeps
    // them in the site.
    void editSiteRanges(const QString &siteName, const QStringList &ranges);

    // "about 3 seconds": how long probing ADDRESSES takes at PROBES_PER_SECOND,
    // shared by every family.
    // The longest a sweep of ADDRESSES takes: ROUNDS rounds, the later ones
    // over the addresses that have not answered, which may be all of them.
    static QString sweepTime(quint64 addresses, int probesPerSecond, int rounds);
    // How many addresses ENTRIES name, each counted once; all must be valid.
    static quint64 addressCount(const QStringList &entries);

public Q_SLOTS:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void showCheck();

    DeviceManager *m_manager;
    int m_probesPerSecond;
    int m_sweepRounds;
    bool m_forSite = false;
    SearchRangesEdit *m_editor = nullptr;
    QLabel *m_problems = nullptr;
    QLabel *m_total = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QPushButton *m_ok = nullptr;
};
