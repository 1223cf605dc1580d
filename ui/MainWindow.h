#pragma once

#include "ui/AddressHints.h"
#include "commissioning/ReplacementPair.h"
#include "commissioning/WatchList.h"
#include "engine/DeviceManager.h"
#include "engine/LocalNetworks.h"
#include "model/BaseDeviceInfo.h"

#include <QMainWindow>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

class AssignAddressesDialog;
class QAction;
class QDockWidget;
class QPushButton;
class QSystemTrayIcon;
class QTreeWidget;
class SiteWatch;
class EmptySearchPanel;
class QMenu;
class QModelIndex;
class QPoint;
class QTimeLine;
class ResultListFeed;
class ResultModel;
class SearchRangesDialog;
class Site;
class Ui_MainWindow;

// The program's only window: drives searches through the device manager,
// lists every device that answers and offers the actions on a listed device.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Tests that do not test the search's duration make it shorter.
    explicit MainWindow(QWidget *parent = nullptr, int searchDurationMs = DeviceManager::SearchDurationMs);
    ~MainWindow() override;

    // The window's tests feed records through the manager's real signal path
    // and register recording controllers with it.
    DeviceManager *manager() const { return m_manager; }

Q_SIGNALS:
    // Assign Addresses is open with the plan line of PAIR: what else follows
    // the missing unit to the new one (its label, its note) goes by
    // PAIR.missingKey.
    void replacementOpened(const ReplacementPair &pair);

private Q_SLOTS:
    void StartSearch();
    void StopSearch();
    void ShowContextMenu(const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void SetConnections();
    void SetAccessibility();
    void InsertResultToTable(const BaseDeviceInfo &info);
    void ShowIdle();
    // Sets the search's progress bar to PERCENT, painted with the next frame.
    void ShowProgress(int percent);
    void ShowSearchEnded();
    void ShowList();
    void CopyAllRows();
    void SaveListAs();
    // The handover report of the last search, against the compared list.
    void SaveReport();
    void ExportReservations();
    // Opens a list saved earlier: every search's rows are marked against it
    // until the comparison is cleared.
    void CompareWithSavedList();
    void CompareWith(const QString &path);
    void ClearComparison();
    // Marks the rows against SAVED, which WHAT names.
    void ShowComparison(const QList<BaseDeviceInfo> &saved, const QString &what);
    // A site file: its ranges searched, the rows marked against its last
    // visit, its labels and notes shown and edited in the list.
    void FillSiteMenu(QMenu *menu);
    void OpenSite();
    void OpenSiteFile(const QString &path);
    void SaveSiteAs();
    // Writes the site, this search as its last visit, to PATH.
    void SaveSiteTo(const QString &path);
    void CloseSite();
    // Edits the label (or the note, when that is the current column) of the
    // current row.
    void EditLabel();
    // Ends an edit of a label or note in the list, keeping it; false when
    // none is open.
    bool FinishLabelEdit();
    void ShowFileError(const QString &title, const QString &text);
    QList<BaseDeviceInfo> ListedRecords() const;
    // The watch: searches one after another, the list one row per device.
    void CreateWatchControls();
    void SetWatching(bool on);
    void StartWatch();
    void StopWatch();
    void ShowWatchSearch();
    void ShowWatched(const QVector<WatchList::Event> &events);
    void AddEvents(const QVector<WatchList::Event> &events);
    // Told on the desktop while the window is not the active one.
    void NotifyEvents(const QVector<WatchList::Event> &events);
    void OpenWebPage();
    void UpdateRowButtons();
    void UpdateFilterCount();
    void CopySelectedAddresses();
    void SetupSelectedDevice();
    // Opens the dialog that gives the selected devices new addresses at once.
    void AssignAddresses();
    // Opens the same dialog for a plan file, every listed device a candidate.
    void AssignAddressesFromPlan();
    void OpenAssignDialog(AssignAddressesDialog *dialog);
    // "Replace With..." for the row ROW, a missing device's or a new one's,
    // when a partner for it can be had: the other selected row, or one
    // chosen from those that qualify.
    void AddReplaceAction(QMenu *menu, int row);
    void ChoosePartner(const BaseDeviceInfo &record, bool recordMissing, const QList<BaseDeviceInfo> &partners);
    // Assign Addresses with the one plan line that puts REPLACEMENT where
    // MISSING was.
    void Replace(const BaseDeviceInfo &missing, const BaseDeviceInfo &replacement);
    // Opens the editor of the search ranges, for the next search.
    void EditSearchRanges();
    // Says which search ranges the running or last search could not search.
    void ShowRangeNotices();
    void FitRangeNotice();
    // Whether some selected row is of a family whose settings can be changed.
    bool SelectionChangeable(const QList<int> &rows) const;
    // The selected rows, top to bottom.
    QList<int> SelectedRows() const;
    QList<BaseDeviceInfo> SelectedRecords() const;
    // The selected rows' records, leaving out the saved list's devices that
    // did not answer: no request can reach them.
    QList<BaseDeviceInfo> SelectedDevices() const;
    static QStringList AddressesOf(const QList<BaseDeviceInfo> &records);
    // The record of the one selected row; none while no row or several are
    // selected.
    BaseDeviceInfo SelectedRecord() const;

    Ui_MainWindow *ui = nullptr;
    DeviceManager *m_manager = nullptr;
    QTimeLine *m_timeLine = nullptr;
    EmptySearchPanel *m_emptyPanel = nullptr;
    ResultModel *m_model = nullptr;
    ResultListFeed *m_feed = nullptr;
    // The PC's networks as the running or last search used them.
    QList<LocalNetworks::Network> m_networks;
    // The search ranges as saved, wrong entries too: the manager takes the
    // good ones, the window names the others.
    QStringList m_rangeEntries;
    QPointer<SearchRangesDialog> m_rangesDialog;
    // The open site and its file; none until one is opened or saved.
    QSharedPointer<Site> m_site;
    QString m_sitePath;
    AddressHints m_hints;
    // The compared list's rows as read, for a watch to start from.
    QList<BaseDeviceInfo> m_savedRecords;
    QPushButton *m_pushWatch = nullptr;
    QAction *m_watchAction = nullptr;
    QDockWidget *m_eventsDock = nullptr;
    QTreeWidget *m_eventsList = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    SiteWatch *m_watch = nullptr;
    // Per watched device (the WatchList's order): its row's number in the
    // model, and its status as its last events said it.
    QVector<int> m_watchIds;
    QStringList m_watchStatus;
};
