#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include "ui/AssignAddressesDialog.h"
#include "ui/DeferredIconEngine.h"
#include "ui/EmptySearchPanel.h"
#include "ui/ReportSaver.h"
#include "ui/ReservationExportDialog.h"
#include "ui/ResultListFeed.h"
#include "ui/ResultModel.h"
#include "ui/SearchRangeNotices.h"
#include "ui/SearchRangesDialog.h"
#include "ui/WatchNotices.h"

#include "commissioning/AddressPlanFile.h"
#include "commissioning/HandoverReport.h"
#include "commissioning/ListComparison.h"
#include "commissioning/ReplacementPair.h"
#include "commissioning/ReservationList.h"
#include "commissioning/SavedList.h"
#include "commissioning/SiteFile.h"
#include "commissioning/SiteWatch.h"
#include "services/FamilyRegistry.h"
#include "services/ListExport.h"
#include "services/RecentSites.h"
#include "services/SavedFile.h"
#include "services/SearchSettings.h"
#include "services/Settings.h"
#include "services/WatchSettings.h"
#include "engine/AddressCheck.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "engine/LocalNetworks.h"
#include "model/DeviceTypes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QEasingCurve>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <QTimeLine>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace {
const char *const geometryKey = "MainWindow/geometry";
const char *const stateKey = "MainWindow/state";
const char *const headerStateKey = "TreeWidget/headerState";
// QTimeLine's own tick: the shortest between two steps of the search's bar.
constexpr int progressTickMs = 40;
// The events list keeps the newest this many: a watch left on for weeks
// costs no more.
constexpr int maxEventRows = 10000;
} // namespace

MainWindow::MainWindow(QWidget *parent, int searchDurationMs)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(windowTitle() + QStringLiteral(" ver. ") + QStringLiteral(SKERROW_VERSION));
    // The images are set in code rather than in the form, which decodes them
    // all while the window is built: each is read when first drawn, from a
    // file of the size the button shows. The window icon is never drawn
    // offscreen, the web button's not until a device with a web page is
    // selected.
    setWindowIcon(DeferredIconEngine::icon(QStringLiteral(":/branding/res/Logo.ico")));
    ui->pushSearch->setIcon(DeferredIconEngine::buttonIcon(QStringLiteral("search")));
    ui->pushStop->setIcon(DeferredIconEngine::buttonIcon(QStringLiteral("stop")));
    ui->pushSetup->setIcon(DeferredIconEngine::buttonIcon(QStringLiteral("settings")));
    ui->pushWeb->setIcon(DeferredIconEngine::buttonIcon(QStringLiteral("web")));

    ui->pushSearch->setEnabled(true);
    ui->pushStop->setEnabled(false);
    ui->progressBar->hide();
    ui->pushWeb->hide();

    m_manager = new DeviceManager(nullptr, searchDurationMs);

    // The bar runs as long as the manager's search time-out.
    m_timeLine = new QTimeLine(m_manager->searchDuration(), this);
    m_timeLine->setFrameRange(0, 100);
    // Its percentage is the share of the search's time that has passed, as
    // the bar's description says; QTimeLine eases in and out unless told.
    m_timeLine->setEasingCurve(QEasingCurve::Linear);
    connect(m_timeLine, &QTimeLine::frameChanged, this, &MainWindow::ShowProgress);

    FamilyRegistry::addAllFamilies(m_manager);
    m_manager->setProbesPerSecond(SearchSettings::probesPerSecond());
    m_manager->setSweepRounds(SearchSettings::sweepRounds());
    m_rangeEntries = SearchSettings::ranges();
    m_manager->setSearchRanges(m_rangeEntries);

    // The header takes its sections from the model: set before the saved
    // header state is restored.
    m_model = new ResultModel(ui->treeResults);
    ui->treeResults->setModel(m_model);
    ui->treeResults->header()->setSectionResizeMode(QHeaderView::Interactive);
    // Every row is one line of text, marked or not, so the list takes one
    // height for all (the form says so): measured row by row, a change to a
    // row far down costs a text layout of every row above it. A mark is drawn
    // no taller than a line of text, so that it fits.
    const int markSize =
        std::min(ui->treeResults->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, ui->treeResults),
                 ui->treeResults->fontMetrics().height());
    ui->treeResults->setIconSize(QSize(markSize, markSize));
    m_feed = new ResultListFeed(m_model, this);
    ui->labelFilterCount->hide();
    ui->pushClearComparison->hide();
    // Labels and notes are edited by a double-click on their cells or F2;
    // a double-click elsewhere opens the device's settings.
    ui->treeResults->setEditTriggers(QAbstractItemView::DoubleClicked);
    auto *pushSite = new QPushButton(tr("Site"), ui->centralwidget);
    pushSite->setObjectName(QStringLiteral("pushSite"));
    pushSite->setToolTip(tr("Open or save the file of a customer site"));
    ui->layoutFilter->insertWidget(ui->layoutFilter->indexOf(ui->pushCompare), pushSite);
    // Made as it opens, as the list's context menu is: the recent sites may
    // have changed.
    connect(pushSite, &QPushButton::clicked, this, [this, pushSite] {
        QPointer<QMenu> menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("menuSite"));
        FillSiteMenu(menu);
        menu->exec(pushSite->mapToGlobal(QPoint(0, pushSite->height())));
        delete menu;
    });
    // Shown while a search has something to say about its ranges.
    ui->labelRangeNotice->hide();
    // Selectable and in the tab order, so that the keyboard and a screen
    // reader reach it on the way to the list.
    ui->labelRangeNotice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui->labelRangeNotice->setFocusPolicy(Qt::StrongFocus);
    // Its lines wrap: its height follows its width (eventFilter).
    ui->labelRangeNotice->installEventFilter(this);

    CreateWatchControls();
    SetConnections();
    SetAccessibility();

    QSettings *settings = Settings::instance();
    restoreGeometry(settings->value(QLatin1String(geometryKey)).toByteArray());
    restoreState(settings->value(QLatin1String(stateKey)).toByteArray(), 0);
    const QByteArray headerState = settings->value(QLatin1String(headerStateKey)).toByteArray();
    if (!headerState.isEmpty())
        ui->treeResults->header()->restoreState(headerState);

    // After the header state, so that a saved sort column and order apply at once.
    ui->treeResults->setSortingEnabled(true);
    ui->treeResults->setContextMenuPolicy(Qt::CustomContextMenu);

    StartSearch();
}

MainWindow::~MainWindow()
{
    StopWatch();
    // The comparison lasts as long as the window: the header is saved with
    // the columns it opens with.
    ClearComparison();
    m_model->setSite(nullptr);
    m_model->setWatching(false);
    QSettings *settings = Settings::instance();
    settings->setValue(QLatin1String(geometryKey), saveGeometry());
    settings->setValue(QLatin1String(stateKey), saveState(0));
    settings->setValue(QLatin1String(headerStateKey), ui->treeResults->header()->saveState());
    // Written now, while the data folder is the one the layout was read from:
    // left to the store, which lives until the process ends, the write came
    // after everything else had gone, and made the folder again where a test
    // had already removed it.
    settings->sync();

    delete m_timeLine;
    m_timeLine = nullptr;
    delete m_manager;
    m_manager = nullptr;
    // The feed's timers go before the model they list rows into.
    delete m_feed;
    m_feed = nullptr;
    // The list and its model outlive the form object until the base
    // destructor deletes them; a change they signal while they go must not
    // reach a handler that reads the form.
    disconnect(ui->treeResults, nullptr, this, nullptr);
    disconnect(ui->treeResults->selectionModel(), nullptr, this, nullptr);
    disconnect(m_model, nullptr, this, nullptr);
    ui->lineFilter->removeEventFilter(this);
    ui->labelRangeNotice->removeEventFilter(this);
    disconnect(ui->lineFilter, nullptr, this, nullptr);
    delete ui;
    ui = nullptr;
}

void MainWindow::SetConnections()
{
    connect(m_manager, &DeviceManager::dataReady, this, &MainWindow::InsertResultToTable);
    connect(m_manager, &DeviceManager::searchEnded, this, &MainWindow::ShowSearchEnded);
    connect(ui->pushSearch, &QPushButton::clicked, this, &MainWindow::StartSearch);
    connect(ui->pushStop, &QPushButton::clicked, this, &MainWindow::StopSearch);
    connect(ui->pushSetup, &QPushButton::clicked, this, &MainWindow::SetupSelectedDevice);
    connect(ui->treeResults, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.column() >= 0
            && (index.column() == m_model->labelColumn() || index.column() == m_model->noteColumn()))
            return;
        if (index.isValid() && !m_model->isMissing(index.row()))
            m_manager->SetupDev(this, m_model->record(index.row()));
    });
    connect(ui->pushWeb, &QPushButton::clicked, this, &MainWindow::OpenWebPage);
    connect(ui->pushRanges, &QPushButton::clicked, this, &MainWindow::EditSearchRanges);
    connect(ui->pushCompare, &QPushButton::clicked, this, &MainWindow::CompareWithSavedList);
    connect(ui->pushClearComparison, &QPushButton::clicked, this, &MainWindow::ClearComparison);
    connect(ui->treeResults->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::UpdateRowButtons);
    // A new search, or a filter that hides selected rows, changes the
    // selection without a word from the selection model.
    connect(m_model, &QAbstractItemModel::modelReset, this, &MainWindow::UpdateRowButtons);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &MainWindow::UpdateRowButtons);
    connect(m_model, &ResultModel::countsChanged, this, &MainWindow::UpdateFilterCount);
    connect(ui->treeResults, &QTreeView::customContextMenuRequested, this, &MainWindow::ShowContextMenu);
    connect(ui->lineFilter, &QLineEdit::textChanged, m_model, &ResultModel::setFilterText);
    // Esc in the filter field empties it rather than stopping the search.
    ui->lineFilter->installEventFilter(this);

    // The keys a keyboard or screen reader user has instead of the pointer.
    const auto shortcut = [](const QKeySequence &keys, QWidget *parent, Qt::ShortcutContext context) {
        auto *result = new QShortcut(keys, parent);
        result->setContext(context);
        return result;
    };
    connect(shortcut(QKeySequence(Qt::Key_F5), this, Qt::WindowShortcut), &QShortcut::activated, this, [this] {
        if (ui->pushSearch->isEnabled())
            StartSearch();
    });
    connect(shortcut(QKeySequence(Qt::Key_Escape), this, Qt::WindowShortcut), &QShortcut::activated, this, [this] {
        if (ui->pushStop->isEnabled())
            StopSearch();
    });
    // On the list only: elsewhere (a selectable text) Ctrl+C copies what it
    // always copies.
    connect(shortcut(QKeySequence::Copy, ui->treeResults, Qt::WidgetWithChildrenShortcut), &QShortcut::activated, this,
            &MainWindow::CopySelectedAddresses);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        connect(shortcut(QKeySequence(key), ui->treeResults, Qt::WidgetWithChildrenShortcut), &QShortcut::activated,
                this, [this] {
                    if (!FinishLabelEdit())
                        SetupSelectedDevice();
                });
    }
    connect(shortcut(QKeySequence(Qt::Key_F2), ui->treeResults, Qt::WidgetWithChildrenShortcut), &QShortcut::activated,
            this, &MainWindow::EditLabel);
    connect(shortcut(QKeySequence::Find, this, Qt::WindowShortcut), &QShortcut::activated, this, [this] {
        ui->lineFilter->setFocus(Qt::ShortcutFocusReason);
        ui->lineFilter->selectAll();
    });
    connect(shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this, Qt::WindowShortcut), &QShortcut::activated, this,
            &MainWindow::EditSearchRanges);
    connect(shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this, Qt::WindowShortcut), &QShortcut::activated, this,
            &MainWindow::CompareWithSavedList);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A window's layout gives a wrapped text no more than one line's height
    // when the window is short, and the notice's lines would be cut: its
    // lines' height at its width is made its least, which the window then
    // keeps room for.
    if (watched == ui->labelRangeNotice && event->type() == QEvent::Resize)
        FitRangeNotice();
    // The window's Esc (stop the search) is a shortcut, which the field
    // takes over while it has text: its key press then reaches the field.
    if (watched == ui->lineFilter && !ui->lineFilter->text().isEmpty()
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (event->type() == QEvent::KeyPress)
                ui->lineFilter->clear();
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::SetAccessibility()
{
    // Down the button column, then along the row above the list and down
    // to the list, as the window reads.
    setTabOrder(ui->pushSearch, m_pushWatch);
    setTabOrder(m_pushWatch, ui->pushStop);
    setTabOrder(ui->pushStop, ui->pushSetup);
    setTabOrder(ui->pushSetup, ui->pushWeb);
    setTabOrder(ui->pushWeb, ui->lineFilter);
    setTabOrder(ui->lineFilter, ui->pushRanges);
    setTabOrder(ui->pushRanges, ui->pushCompare);
    setTabOrder(ui->pushCompare, ui->pushClearComparison);
    setTabOrder(ui->pushClearComparison, ui->labelRangeNotice);
    setTabOrder(ui->labelRangeNotice, ui->treeResults);

    // The buttons show icons only: a screen reader needs their names.
    ui->pushSearch->setAccessibleName(tr("Search"));
    ui->pushSearch->setAccessibleDescription(tr("Start searching for devices (F5)"));
    m_pushWatch->setAccessibleName(tr("Watch"));
    m_pushWatch->setAccessibleDescription(
        tr("Search again and again, one row per device, and tell which devices are new, gone, back, moved or "
           "changed (Ctrl+Shift+W)"));
    ui->pushStop->setAccessibleName(tr("Stop"));
    ui->pushStop->setAccessibleDescription(tr("Stop search (Esc)"));
    ui->pushSetup->setAccessibleName(tr("Device network settings"));
    ui->pushSetup->setAccessibleDescription(
        tr("Change the selected device's network settings, or give several selected devices new addresses "
           "(Enter)"));
    ui->pushWeb->setAccessibleName(tr("Open in browser"));
    ui->pushWeb->setAccessibleDescription(tr("Open the selected OstrelDevs device's web page"));
    ui->treeResults->setAccessibleName(tr("Devices found"));
    ui->treeResults->setAccessibleDescription(
        tr("One row per reply: IP address, name, serial number, firmware version and MAC address. "
           "Ctrl+C copies the selected devices' IP addresses; Enter opens the selected device's network settings."));
    ui->lineFilter->setAccessibleName(tr("Filter"));
    ui->lineFilter->setAccessibleDescription(
        tr("Shows only the rows that contain this text in any column (Ctrl+F; Esc empties it)"));
    ui->pushRanges->setAccessibleName(tr("Search Ranges"));
    ui->pushRanges->setAccessibleDescription(
        tr("Edit the networks behind a router that a search probes address by address, besides this PC's own "
           "networks (Ctrl+R)"));
    ui->pushCompare->setAccessibleName(tr("Compare with Saved List"));
    ui->pushCompare->setAccessibleDescription(
        tr("Open a device list saved earlier; each search's rows then say whether their device is new, moved or "
           "changed, and the saved devices not found follow them (Ctrl+O)"));
    ui->pushClearComparison->setAccessibleName(tr("Clear Comparison"));
    ui->pushClearComparison->setAccessibleDescription(tr("Stop comparing the list with the saved list"));
    ui->labelRangeNotice->setAccessibleDescription(tr("Search ranges this search could not search"));
    ui->progressBar->setAccessibleName(tr("Search progress"));
    ui->progressBar->setAccessibleDescription(tr("How much of the 8-second search has passed"));
}

void MainWindow::StartSearch()
{
    ui->progressBar->show();
    ShowList();
    // A watch's rows, left as they were, give way to the replies.
    m_model->setWatching(false);
    m_feed->clear();
    ui->pushSearch->setEnabled(false);
    ui->pushStop->setEnabled(true);
    m_manager->StartAll();
    // A sweep of large ranges makes the search longer than usual.
    m_timeLine->setDuration(m_manager->searchDuration());
    ShowProgress(0);
    // A tick about as often as the percentage can change: ticks between two
    // steps change nothing.
    m_timeLine->setUpdateInterval(std::max(progressTickMs, m_manager->searchDuration() / 100));
    m_timeLine->start();
    ShowRangeNotices();
    // After the probes are on their way; no reply is listed before this
    // returns to the event loop. The workers read the same interfaces.
    m_networks = LocalNetworks::current();
    m_hints.reset(m_networks);
}

void MainWindow::StopSearch()
{
    // Stopping a watch's search stops the watch.
    if (m_watch) {
        SetWatching(false);
        return;
    }
    m_manager->StopAll();
    ShowIdle();
    // What has not answered by now is missing from this search.
    m_feed->flush();
    m_model->listMissing();
}

// The manager has already stopped the workers when it reports the end.
void MainWindow::ShowIdle()
{
    // Between a watch's searches Stop (and Esc) still ends the watch.
    ui->pushSearch->setEnabled(!m_watch);
    ui->pushStop->setEnabled(m_watch != nullptr);
    ui->progressBar->hide();
    m_timeLine->stop();
}

void MainWindow::ShowProgress(int percent)
{
    // QProgressBar::setValue paints the bar at once, a frame of the window of
    // its own; with its updates held the bar is only marked, and painted with
    // the window's next frame (in a burst, with the list's).
    ui->progressBar->setUpdatesEnabled(false);
    ui->progressBar->setValue(percent);
    ui->progressBar->setUpdatesEnabled(true);
}

void MainWindow::ShowSearchEnded()
{
    // The search has run its whole time, whatever the time line's last tick.
    ShowProgress(ui->progressBar->maximum());
    ShowIdle();
    // A watch lists its devices when it has compared the search's replies.
    if (m_watch)
        return;
    m_feed->flush();
    m_model->listMissing();
    if (m_model->listedCount() == 0) {
        // Built when first needed, in the list's own grid cell: most searches
        // find something, and the first frame comes sooner without it.
        if (!m_emptyPanel) {
            m_emptyPanel = new EmptySearchPanel(ui->centralwidget);
            ui->gridLayout->addWidget(m_emptyPanel, 1, 1, 5, 1);
        }
        ui->treeResults->hide();
        m_emptyPanel->showFor(m_networks, m_manager->rangeOutcomes(), m_manager->searchDuration());
    }
}

void MainWindow::ShowList()
{
    if (!m_emptyPanel || m_emptyPanel->isHidden())
        return;
    const bool focusInPanel = m_emptyPanel->isAncestorOf(QApplication::focusWidget());
    m_emptyPanel->hide();
    ui->treeResults->show();
    if (focusInPanel)
        ui->treeResults->setFocus();
}

void MainWindow::InsertResultToTable(const BaseDeviceInfo &info)
{
    // A watch's rows are its devices, not the replies.
    if (m_watch)
        return;
    ShowList();
    // Marked while it waits: the list then takes the row as it is.
    m_hints.add(m_model, m_feed->add(info), info);
}

void MainWindow::ShowContextMenu(const QPoint &pos)
{
    const QModelIndex pointed = ui->treeResults->indexAt(pos);
    if (!pointed.isValid())
        return;
    // The addresses as they are now: rows may come, go or move while the
    // menu's own event loop runs. The selected rows when the pointer is on
    // one of them, else the row under the pointer.
    const QStringList addresses =
        AddressesOf(ui->treeResults->selectionModel()->isRowSelected(pointed.row(), QModelIndex())
                        ? SelectedRecords()
                        : QList<BaseDeviceInfo>{m_model->record(pointed.row())});

    QPointer<QMenu> menu = new QMenu(this);
    QAction *copyAddress = menu->addAction(tr("Copy IP Address"));
    connect(copyAddress, &QAction::triggered, menu, [addresses] {
        QGuiApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')), QClipboard::Clipboard);
    });
    menu->addSeparator();
    connect(menu->addAction(tr("Copy All Rows")), &QAction::triggered, this, &MainWindow::CopyAllRows);
    connect(menu->addAction(tr("Save List As...")), &QAction::triggered, this, &MainWindow::SaveListAs);
    QAction *reservations = menu->addAction(tr("Export Reservations..."));
    reservations->setObjectName(QStringLiteral("actionExportReservations"));
    connect(reservations, &QAction::triggered, this, &MainWindow::ExportReservations);
    QAction *report = menu->addAction(tr("Save Report..."));
    report->setObjectName(QStringLiteral("actionSaveReport"));
    // A search under way has not heard every device yet.
    report->setEnabled(!ui->pushStop->isEnabled());
    connect(report, &QAction::triggered, this, &MainWindow::SaveReport);
    connect(menu->addAction(tr("Compare with Saved List...")), &QAction::triggered, this,
            &MainWindow::CompareWithSavedList);
    if (m_model->hasComparison())
        connect(menu->addAction(tr("Clear Comparison")), &QAction::triggered, this, &MainWindow::ClearComparison);
    AddReplaceAction(menu, pointed.row());
    menu->addAction(m_watchAction);
    const QList<int> selected = SelectedRows();
    if (selected.size() > 1 && ui->treeResults->selectionModel()->isRowSelected(pointed.row(), QModelIndex())
        && SelectionChangeable(selected)) {
        menu->addSeparator();
        QAction *assign = menu->addAction(tr("Assign Addresses..."));
        assign->setObjectName(QStringLiteral("actionAssignAddresses"));
        connect(assign, &QAction::triggered, this, &MainWindow::AssignAddresses);
    }
    bool anyChangeable = false;
    for (const BaseDeviceInfo &record : m_model->allRecords()) {
        const BaseDeviceController *controller = m_manager->GetDevice(static_cast<DeviceTypes>(record.deviceType));
        anyChangeable = anyChangeable || (controller && controller->canAssignAddress());
    }
    if (anyChangeable) {
        QAction *fromPlan = menu->addAction(tr("Assign Addresses from Plan..."));
        fromPlan->setObjectName(QStringLiteral("actionAssignFromPlan"));
        connect(fromPlan, &QAction::triggered, this, &MainWindow::AssignAddressesFromPlan);
    }
    menu->exec(ui->treeResults->viewport()->mapToGlobal(pos));
    // Null when the window, and the menu with it, went while the menu was open.
    delete menu;
}

void MainWindow::AddReplaceAction(QMenu *menu, int row)
{
    if (!m_model->hasComparison() || (!m_model->isMissing(row) && !m_model->isNew(row)))
        return;
    // The records as they are now: rows may come, go or move while the
    // menu's own event loop runs.
    const QSet<int> changeable = CommissioningRun::changeableFamilies(m_manager);
    const QList<int> selected = SelectedRows();
    BaseDeviceInfo missing;
    BaseDeviceInfo replacement;
    bool direct = false;
    if (selected.size() == 2 && selected.contains(row)) {
        const int other = selected.first() == row ? selected.last() : selected.first();
        const bool rowMissing = m_model->isMissing(row);
        if (rowMissing ? m_model->isNew(other) : m_model->isMissing(other)) {
            missing = m_model->record(rowMissing ? row : other);
            replacement = m_model->record(rowMissing ? other : row);
            direct = ReplacementPair::pairProblem(missing, replacement, changeable).isEmpty();
        }
    }
    QList<BaseDeviceInfo> partners;
    const bool rowMissing = m_model->isMissing(row);
    if (!direct) {
        QList<BaseDeviceInfo> candidates;
        for (int i = 0; i < m_model->rowCount(); ++i) {
            if (rowMissing ? m_model->isNew(i) : m_model->isMissing(i))
                candidates.append(m_model->record(i));
        }
        partners = ReplacementPair::partners(m_model->record(row), rowMissing, candidates, changeable);
        if (partners.isEmpty())
            return;
    }
    menu->addSeparator();
    QAction *replace = menu->addAction(tr("Replace With..."));
    replace->setObjectName(QStringLiteral("actionReplaceWith"));
    const BaseDeviceInfo record = m_model->record(row);
    connect(replace, &QAction::triggered, this, [this, direct, missing, replacement, partners, record, rowMissing] {
        if (direct)
            Replace(missing, replacement);
        else
            ChoosePartner(record, rowMissing, partners);
    });
}

void MainWindow::ChoosePartner(const BaseDeviceInfo &record, bool recordMissing, const QList<BaseDeviceInfo> &partners)
{
    if (partners.size() == 1) {
        Replace(recordMissing ? record : partners.first(), recordMissing ? partners.first() : record);
        return;
    }
    QStringList items;
    for (const BaseDeviceInfo &partner : partners) {
        const QString mac = partner.macAddress.isEmpty() ? QString() : QStringLiteral(", ") + partner.macAddress;
        items.append(tr("%1 at %2%3").arg(AddressPlan::describe(partner), partner.ipAddress, mac));
    }
    auto *dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("dialogReplaceWith"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(tr("Replace With"));
    dialog->setLabelText(recordMissing
                             ? tr("The new device to take the place of %1:").arg(AddressPlan::describe(record))
                             : tr("The missing device whose place %1 takes:").arg(AddressPlan::describe(record)));
    dialog->setOption(QInputDialog::UseListViewForComboBoxItems);
    dialog->setComboBoxItems(items);
    connect(dialog, &QInputDialog::textValueSelected, this,
            [this, items, partners, record, recordMissing](const QString &text) {
                const int chosen = items.indexOf(text);
                if (chosen < 0)
                    return;
                const BaseDeviceInfo &partner = partners.at(chosen);
                Replace(recordMissing ? record : partner, recordMissing ? partner : record);
            });
    dialog->open();
}

void MainWindow::Replace(const BaseDeviceInfo &missing, const BaseDeviceInfo &replacement)
{
    m_feed->flush();
    // A saved list holds no mask or gateway: the PC's network gives the
    // mask, and no gateway is set.
    const QList<LocalNetworks::Network> networks = m_networks.isEmpty() ? LocalNetworks::current() : m_networks;
    const ReplacementPair pair = ReplacementPair::make(missing, ReplacementPair::Saved(), replacement, networks,
                                                       CommissioningRun::changeableFamilies(m_manager));
    if (!pair.ok()) {
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Replace With"), pair.problem, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("boxReplaceError"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    qDebug() << "Replace:" << AddressPlan::describe(replacement) << "takes the place of" << pair.missingKey << "at"
             << missing.ipAddress;
    auto *dialog = new AssignAddressesDialog(m_manager, m_model->allRecords(), m_model->allRecords(), this);
    // Open first: the line's address is checked as it is shown, with the
    // window's check.
    OpenAssignDialog(dialog);
    dialog->setPlanLines({pair.line},
                         tr("Replacement: %1 takes the place of %2 at %3.\n%4")
                             .arg(AddressPlan::describe(replacement), AddressPlan::describe(missing), missing.ipAddress,
                                  pair.settingsNote));
    // Once the new unit answers where the missing one was, it is the
    // missing one's to the installer too: its label and note follow.
    connect(dialog, &AssignAddressesDialog::verifyFinished, this, [this, dialog, pair] {
        if (m_site && dialog->isVerified(0) && m_site->copyAnnotation(pair.missing, pair.replacement))
            m_model->reloadSite();
    });
    Q_EMIT replacementOpened(pair);
}

// The rows shown, in the order the list shows them.
QList<BaseDeviceInfo> MainWindow::ListedRecords() const
{
    return m_model->shownRecords();
}

void MainWindow::CopyAllRows()
{
    m_feed->flush();
    const QList<BaseDeviceInfo> records = ListedRecords();
    QGuiApplication::clipboard()->setText(
        ListExport::table(records, ListExport::TabSeparated, m_model->shownComparison(),
                          m_site ? m_site->columns(records) : QList<ListExport::Column>()),
        QClipboard::Clipboard);
}

void MainWindow::SaveListAs()
{
    m_feed->flush();
    // The rows as they are now: a search started while the dialog is open
    // does not change what is saved.
    const QList<BaseDeviceInfo> records = ListedRecords();
    const QStringList compared = m_model->shownComparison();
    const QList<ListExport::Column> site = m_site ? m_site->columns(records) : QList<ListExport::Column>();
    auto *dialog =
        new QFileDialog(this, tr("Save List As"), QDir::home().filePath(QStringLiteral("skerrow-devices.csv")),
                        tr("CSV files (*.csv);;All files (*)"));
    dialog->setObjectName(QStringLiteral("dialogSaveList"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this, records, compared, site](const QString &path) {
        QString error;
        if (SavedFile::write(path, ListExport::csvFile(records, compared, site), &error))
            return;
        auto *box =
            new QMessageBox(QMessageBox::Warning, tr("Save List As"),
                            tr("The list could not be saved to %1: %2").arg(path, error), QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    dialog->open();
}

void MainWindow::ExportReservations()
{
    m_feed->flush();
    // The rows shown, each device once at the address it answers from now;
    // not the saved devices a comparison lists as not heard.
    QList<BaseDeviceInfo> heard;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!m_model->isMissing(row))
            heard.append(m_model->record(row));
    }
    ReservationExportDialog::offer(ReservationList::fromRecords(heard, LocalNetworks::current()), this);
}

void MainWindow::SaveReport()
{
    m_feed->flush();
    // As the list is now, for the same reason as the list's.
    HandoverReport report = HandoverReport::fromSearch(m_model->allRecords(), m_model->comparison().data());
    if (m_site)
        report.setSite(*m_site);
    report.hostName = QSysInfo::machineHostName();
    for (const LocalNetworks::Network &network : qAsConst(m_networks))
        report.networks.append(LocalNetworks::describe(network));
    for (const DeviceManager::RangeOutcome &range : m_manager->rangeOutcomes())
        report.ranges.append(range.describe());
    auto *dialog = new QFileDialog(this, tr("Save Report"), QDir::home().filePath(QStringLiteral("skerrow-report.pdf")),
                                   tr("PDF files (*.pdf);;HTML files (*.html *.htm)"));
    dialog->setObjectName(QStringLiteral("dialogSaveReport"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this, report](const QString &path) {
        // Written in a thread of its own, the list goes on meanwhile; a
        // report that could not be saved, or was cancelled, is told.
        connect(ReportSaver::save(report, path, this), &ReportSaver::finished, this,
                [this](ReportWriter::Outcome outcome, const QString &message) {
                    if (outcome == ReportWriter::Outcome::Saved)
                        return;
                    auto *box = new QMessageBox(outcome == ReportWriter::Outcome::Failed ? QMessageBox::Warning
                                                                                         : QMessageBox::Information,
                                                tr("Save Report"), message, QMessageBox::Ok, this);
                    box->setObjectName(QStringLiteral("boxSaveReport"));
                    box->setTextFormat(Qt::PlainText);
                    box->setAttribute(Qt::WA_DeleteOnClose);
                    box->open();
                });
    });
    dialog->open();
}

void MainWindow::CompareWithSavedList()
{
    auto *dialog =
        new QFileDialog(this, tr("Compare with Saved List"), QDir::homePath(), tr("CSV files (*.csv);;All files (*)"));
    dialog->setObjectName(QStringLiteral("dialogCompareList"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &MainWindow::CompareWith);
    dialog->open();
}

void MainWindow::CompareWith(const QString &path)
{
    const SavedList list = SavedList::read(path);
    if (!list.isValid()) {
        auto *box =
            new QMessageBox(QMessageBox::Warning, tr("Compare with Saved List"),
                            tr("%1 cannot be compared with: %2").arg(QDir::toNativeSeparators(path), list.error()),
                            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("boxCompareError"));
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // Into the log: how the file was read and the lines left out, a few of
    // them and their count.
    for (const QString &note : list.notes())
        qDebug() << "Compare with saved list" << QDir::toNativeSeparators(path) << "read:" << note;
    ShowComparison(list.records(), QDir::toNativeSeparators(path));
}

void MainWindow::ShowComparison(const QList<BaseDeviceInfo> &saved, const QString &what)
{
    // The rows waiting are compared as they are listed; the devices not
    // heard follow at once unless a search still runs, at its end if it does.
    // A comparison chosen while watching ends the watch; the list then
    // compares replies again.
    SetWatching(false);
    m_model->setWatching(false);
    m_savedRecords = saved;
    m_model->setComparison(QSharedPointer<const ListComparison>::create(saved));
    if (!ui->pushStop->isEnabled()) {
        m_feed->flush();
        m_model->listMissing();
    }
    ui->pushClearComparison->setToolTip(tr("Compared with %1").arg(what));
    ui->pushClearComparison->setAccessibleDescription(tr("Stop comparing the list with %1").arg(what));
    ui->pushClearComparison->show();
}

void MainWindow::FillSiteMenu(QMenu *menu)
{
    menu->clear();
    connect(menu->addAction(tr("Open Site...")), &QAction::triggered, this, &MainWindow::OpenSite);
    if (m_site && !m_sitePath.isEmpty()) {
        QAction *save = menu->addAction(tr("Save Site"));
        save->setObjectName(QStringLiteral("actionSaveSite"));
        connect(save, &QAction::triggered, this, [this] { SaveSiteTo(m_sitePath); });
    }
    connect(menu->addAction(tr("Save Site As...")), &QAction::triggered, this, &MainWindow::SaveSiteAs);
    if (m_site)
        connect(menu->addAction(tr("Close Site")), &QAction::triggered, this, &MainWindow::CloseSite);
    const QStringList recent = RecentSites::paths();
    if (!recent.isEmpty())
        menu->addSeparator();
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent.at(i);
        // An ampersand in a path would read as a shortcut's mark.
        QAction *open = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(
            QDir::toNativeSeparators(path).replace(QLatin1Char('&'), QLatin1String("&&"))));
        connect(open, &QAction::triggered, this, [this, path] { OpenSiteFile(path); });
    }
}

void MainWindow::OpenSite()
{
    auto *dialog = new QFileDialog(this, tr("Open Site"), QDir::homePath(), tr("Site files (*.json);;All files (*)"));
    dialog->setObjectName(QStringLiteral("dialogOpenSite"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &MainWindow::OpenSiteFile);
    dialog->open();
}

void MainWindow::OpenSiteFile(const QString &path)
{
    const SiteFile::Result read = SiteFile::read(path);
    if (!read.ok()) {
        // A site moved or deleted since is offered no more.
        if (!QFileInfo::exists(path))
            RecentSites::remove(path);
        ShowFileError(tr("Open Site"),
                      tr("%1 cannot be opened as a site: %2").arg(QDir::toNativeSeparators(path), read.error));
        return;
    }
    FinishLabelEdit();
    // The list lets go of the old site before it goes.
    const auto site = QSharedPointer<Site>::create(read.site);
    m_model->setSite(site.data());
    m_site = site;
    m_sitePath = path;
    RecentSites::add(path);
    m_rangeEntries = m_site->ranges;
    m_manager->setSearchRanges(m_rangeEntries);
    ShowComparison(m_site->lastVisit(), tr("the last visit of %1").arg(QDir::toNativeSeparators(path)));
}

void MainWindow::SaveSiteAs()
{
    const QString suggested = m_sitePath.isEmpty() ? QDir::home().filePath(QStringLiteral("site.json")) : m_sitePath;
    auto *dialog = new QFileDialog(this, tr("Save Site As"), suggested, tr("Site files (*.json);;All files (*)"));
    dialog->setObjectName(QStringLiteral("dialogSaveSite"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &MainWindow::SaveSiteTo);
    dialog->open();
}

void MainWindow::SaveSiteTo(const QString &path)
{
    FinishLabelEdit();
    m_feed->flush();
    Site site = m_site ? *m_site : Site();
    if (!m_site)
        site.ranges = m_rangeEntries;
    if (site.name.isEmpty())
        site.name = QFileInfo(path).completeBaseName();
    // A search that heard nothing keeps the last visit as it was.
    const QList<BaseDeviceInfo> heard = m_model->allRecords();
    if (!heard.isEmpty())
        site.setLastVisit(heard);
    QString error;
    if (!SiteFile::write(path, site, &error)) {
        ShowFileError(tr("Save Site As"),
                      tr("The site could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    if (m_site) {
        *m_site = site;
    } else {
        m_site = QSharedPointer<Site>::create(site);
        m_model->setSite(m_site.data());
    }
    m_sitePath = path;
    RecentSites::add(path);
}

void MainWindow::CloseSite()
{
    if (!m_site)
        return;
    FinishLabelEdit();
    ClearComparison();
    m_model->setSite(nullptr);
    m_site.reset();
    m_sitePath.clear();
    m_rangeEntries = SearchSettings::ranges();
    m_manager->setSearchRanges(m_rangeEntries);
}

void MainWindow::EditLabel()
{
    const QModelIndex current = ui->treeResults->currentIndex();
    if (!m_site || !current.isValid())
        return;
    const int column = current.column() == m_model->noteColumn() ? m_model->noteColumn() : m_model->labelColumn();
    const QModelIndex cell = m_model->index(current.row(), column);
    ui->treeResults->setCurrentIndex(cell);
    ui->treeResults->edit(cell);
}

bool MainWindow::FinishLabelEdit()
{
    // An editor open in the list is the viewport's child.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !ui->treeResults->viewport()->isAncestorOf(focus))
        return false;
    // The editor keeps its text when it loses the keyboard.
    ui->treeResults->setFocus(Qt::OtherFocusReason);
    return true;
}

void MainWindow::ShowFileError(const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("boxSiteError"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    StopWatch();
    QMainWindow::closeEvent(event);
}

void MainWindow::CreateWatchControls()
{
    m_pushWatch = new QPushButton(tr("Watch"), ui->centralwidget);
    m_pushWatch->setObjectName(QStringLiteral("pushWatch"));
    m_pushWatch->setCheckable(true);
    m_pushWatch->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_pushWatch->setToolTip(tr("Watch the site: search again and again, one row per device (Ctrl+Shift+W)"));
    // Under the buttons, at the top of the rows the list's stretch is in.
    ui->gridLayout->addWidget(m_pushWatch, 5, 0, Qt::AlignTop);

    m_watchAction = new QAction(tr("Watch"), this);
    m_watchAction->setObjectName(QStringLiteral("actionWatch"));
    m_watchAction->setCheckable(true);
    m_watchAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    m_watchAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_watchAction);
    connect(m_watchAction, &QAction::toggled, this, &MainWindow::SetWatching);
    connect(m_pushWatch, &QPushButton::toggled, this, &MainWindow::SetWatching);

    // Before the window's saved state is restored, which places it.
    m_eventsDock = new QDockWidget(tr("Events"), this);
    m_eventsDock->setObjectName(QStringLiteral("dockEvents"));
    m_eventsList = new QTreeWidget(m_eventsDock);
    m_eventsList->setObjectName(QStringLiteral("treeEvents"));
    m_eventsList->setRootIsDecorated(false);
    m_eventsList->setUniformRowHeights(true);
    m_eventsList->setHeaderLabels({tr("Time"), tr("Device"), tr("Event")});
    m_eventsList->setAccessibleName(tr("Watch events"));
    m_eventsList->setAccessibleDescription(
        tr("What the watch heard change, oldest first: the time, the device and what happened"));
    m_eventsDock->setWidget(m_eventsList);
    addDockWidget(Qt::BottomDockWidgetArea, m_eventsDock);
    m_eventsDock->hide();
}

void MainWindow::AddEvents(const QVector<WatchList::Event> &events)
{
    if (events.isEmpty())
        return;
    QScrollBar *bar = m_eventsList->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QList<QTreeWidgetItem *> items;
    for (const WatchList::Event &event : events) {
        items.append(new QTreeWidgetItem(QStringList{WatchList::timeText(event.time),
                                                     WatchNotices::device(event.device), WatchNotices::status(event)}));
    }
    const bool first = m_eventsList->topLevelItemCount() == 0;
    m_eventsList->addTopLevelItems(items);
    if (first) {
        m_eventsList->resizeColumnToContents(0);
        m_eventsList->resizeColumnToContents(1);
    }
    const int over = m_eventsList->topLevelItemCount() - maxEventRows;
    for (int i = 0; i < over; ++i)
        delete m_eventsList->takeTopLevelItem(0);
    // Following the newest, unless the user has scrolled back to read.
    if (atEnd)
        m_eventsList->scrollToBottom();
}

void MainWindow::SetWatching(bool on)
{
    {
        const QSignalBlocker buttonBlocker(m_pushWatch);
        const QSignalBlocker actionBlocker(m_watchAction);
        m_pushWatch->setChecked(on);
        m_watchAction->setChecked(on);
    }
    if (on && !m_watch)
        StartWatch();
    else if (!on && m_watch)
        StopWatch();
}

void MainWindow::StartWatch()
{
    // The window's own search gives way: the watch searches from now on.
    if (ui->pushStop->isEnabled())
        m_manager->StopAll();
    ShowList();
    m_feed->clear();
    m_watchIds.clear();
    m_watchStatus.clear();
    m_model->setWatching(true);
    m_eventsDock->show();
    m_watch = new SiteWatch(m_manager, WatchSettings::missedSearches(), this);
    m_watch->setInterval(WatchSettings::intervalSeconds() * 1000);
    if (!m_savedRecords.isEmpty())
        m_watch->startFrom(m_savedRecords);
    connect(m_watch, &SiteWatch::searchStarted, this, &MainWindow::ShowWatchSearch);
    connect(m_watch, &SiteWatch::searched, this, &MainWindow::ShowWatched);
    m_watch->start();
}

void MainWindow::StopWatch()
{
    if (!m_watch)
        return;
    // The rows stay as they are until the next search.
    SiteWatch *watch = m_watch;
    m_watch = nullptr;
    watch->stop();
    delete watch;
    if (m_tray)
        m_tray->hide();
    if (ui)
        ShowIdle();
}

void MainWindow::ShowWatchSearch()
{
    ui->progressBar->show();
    ui->pushSearch->setEnabled(false);
    ui->pushStop->setEnabled(true);
    m_timeLine->stop();
    m_timeLine->setDuration(m_manager->searchDuration());
    ShowProgress(0);
    m_timeLine->setUpdateInterval(std::max(progressTickMs, m_manager->searchDuration() / 100));
    m_timeLine->start();
    ShowRangeNotices();
    m_networks = LocalNetworks::current();
}

void MainWindow::ShowWatched(const QVector<WatchList::Event> &events)
{
    const WatchList &list = m_watch->list();
    const QVector<WatchList::Device> &devices = list.devices();
    // A device's events of this search replace what its row said.
    QVector<QStringList> said(devices.size());
    for (const WatchList::Event &event : events) {
        const int device = list.indexOf(event.device);
        if (device >= 0)
            said[device].append(WatchNotices::status(event));
    }
    for (int device = 0; device < devices.size(); ++device) {
        const WatchList::Device &known = devices.at(device);
        if (device >= m_watchIds.size()) {
            m_watchIds.append(m_model->add(known.record));
            m_watchStatus.append(QString());
        }
        if (!said.at(device).isEmpty())
            m_watchStatus[device] = said.at(device).join(QStringLiteral("; "));
        ResultModel::WatchCells cells;
        cells.status = m_watchStatus.at(device);
        cells.firstHeard = known.firstHeard.isValid() ? WatchList::timeText(known.firstHeard) : QString();
        cells.lastHeard = known.lastHeard.isValid() ? WatchList::timeText(known.lastHeard) : QString();
        cells.gone = known.gone;
        m_model->setWatchRow(m_watchIds.at(device), known.record, cells);
    }
    m_feed->flush();
    m_model->resort();
    // The watch's columns widen to the texts its events bring, and are
    // never narrowed: a width the user gives them stays.
    if (!events.isEmpty()) {
        for (const int column : {int(ResultModel::ComparedColumn), int(ResultModel::FirstHeardColumn),
                                 int(ResultModel::LastHeardColumn)}) {
            const int width = ui->treeResults->columnWidth(column);
            ui->treeResults->resizeColumnToContents(column);
            if (ui->treeResults->columnWidth(column) < width)
                ui->treeResults->setColumnWidth(column, width);
        }
    }
    AddEvents(events);
    NotifyEvents(events);
}

void MainWindow::NotifyEvents(const QVector<WatchList::Event> &events)
{
    // In front of the user, the list says it; one message per search, so
    // that a switch's outage is one notification, not one per device.
    if (events.isEmpty() || isActiveWindow() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(windowIcon(), this);
        m_tray->setToolTip(tr("Skerrow: watching"));
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
            showNormal();
            activateWindow();
        });
    }
    m_tray->show();
    m_tray->showMessage(tr("Skerrow watch"), WatchNotices::message(events), QSystemTrayIcon::Information);
}

void MainWindow::ClearComparison()
{
    if (!m_model->hasComparison())
        return;
    QHeaderView *header = ui->treeResults->header();
    // The header's sort indicator would stay on the column that goes.
    if (header->sortIndicatorSection() == ResultModel::ComparedColumn)
        header->setSortIndicator(ResultModel::AddressColumn, Qt::AscendingOrder);
    const bool focused = ui->pushClearComparison->hasFocus();
    m_savedRecords.clear();
    SetWatching(false);
    m_model->setWatching(false);
    m_model->setComparison({});
    ui->pushClearComparison->hide();
    if (focused)
        ui->pushCompare->setFocus(Qt::TabFocusReason);
}

void MainWindow::OpenWebPage()
{
    const QString address = QStringLiteral("http://%1/").arg(SelectedRecord().ipAddress);
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void MainWindow::UpdateRowButtons()
{
    const QList<int> rows = SelectedRows();
    // With several rows selected the settings button gives them new
    // addresses together, when any of them can take one. The web page is
    // one device's: the web button is off then, still shown while one of
    // them is an OstrelDevs device.
    // A saved device that did not answer takes no request.
    ui->pushSetup->setEnabled(rows.isEmpty() || (rows.size() == 1 && !m_model->isMissing(rows.first()))
                              || SelectionChangeable(rows));
    ui->pushWeb->setEnabled(rows.size() == 1);
    bool web = false;
    for (const int row : rows)
        web = web || (m_model->record(row).deviceType == OstrelDevs && !m_model->isMissing(row));
    ui->pushWeb->setVisible(web);
}

void MainWindow::UpdateFilterCount()
{
    if (m_model->filterText().isEmpty()) {
        ui->labelFilterCount->hide();
        return;
    }
    ui->labelFilterCount->setText(
        tr("%1 of %2 rows").arg(m_model->rowCount()).arg(m_model->listedCount() + m_model->missingCount()));
    ui->labelFilterCount->show();
}

void MainWindow::CopySelectedAddresses()
{
    const QStringList addresses = AddressesOf(SelectedRecords());
    if (addresses.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')), QClipboard::Clipboard);
}

void MainWindow::SetupSelectedDevice()
{
    const QList<int> rows = SelectedRows();
    if (rows.size() == 1)
        m_manager->SetupDev(this, SelectedRecord());
    else if (rows.size() > 1 && SelectionChangeable(rows))
        AssignAddresses();
}

void MainWindow::AssignAddresses()
{
    m_feed->flush();
    OpenAssignDialog(new AssignAddressesDialog(m_manager, SelectedDevices(), m_model->allRecords(), this));
}

void MainWindow::AssignAddressesFromPlan()
{
    m_feed->flush();
    auto *dialog = new AssignAddressesDialog(m_manager, m_model->allRecords(), m_model->allRecords(), this);
    dialog->setPlanMode();
    OpenAssignDialog(dialog);
    // The file first, over the dialog it fills.
    QTimer::singleShot(0, dialog, &AssignAddressesDialog::choosePlan);
}

void MainWindow::OpenAssignDialog(AssignAddressesDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The search after a change is the window's, so that the list shows the
    // devices where they now answer.
    dialog->setSearchStarter([this] { StartSearch(); });
    dialog->setAddressCheck(&AddressCheck::create);
    dialog->setSiteSource([this] { return static_cast<const Site *>(m_site.data()); });
    // A plan's labels and notes go into the open site, or into a new one,
    // saved with "Save Site As...".
    connect(dialog, &AssignAddressesDialog::planRead, this, [this](const AddressPlanFile &file) {
        Site site = m_site ? *m_site : Site();
        if (file.applyLabels(&site, m_model->allRecords()) == 0)
            return;
        if (m_site) {
            *m_site = site;
            m_model->reloadSite();
        } else {
            m_site = QSharedPointer<Site>::create(site);
            m_site->ranges = m_rangeEntries;
            m_model->setSite(m_site.data());
        }
    });
    dialog->open();
}

void MainWindow::EditSearchRanges()
{
    if (m_rangesDialog) {
        m_rangesDialog->activateWindow();
        return;
    }
    m_rangesDialog = new SearchRangesDialog(m_manager, this);
    if (m_site)
        m_rangesDialog->editSiteRanges(m_site->name, m_site->ranges);
    m_rangesDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_rangesDialog->setWindowModality(Qt::WindowModal);
    connect(m_rangesDialog, &QDialog::accepted, this, [this] {
        // The next search names what it leaves out of these.
        if (m_rangesDialog)
            m_rangeEntries = m_rangesDialog->ranges();
        // The site's, kept in its file when it is saved next.
        if (m_site && m_rangesDialog)
            m_site->ranges = m_rangeEntries;
    });
    m_rangesDialog->open();
}

void MainWindow::ShowRangeNotices()
{
    const QStringList notices = SearchRangeNotices::make(m_rangeEntries, m_manager->rangeOutcomes());
    ui->labelRangeNotice->setText(notices.join(QLatin1Char('\n')));
    ui->labelRangeNotice->setVisible(!notices.isEmpty());
    FitRangeNotice();
}

void MainWindow::FitRangeNotice()
{
    QLabel *notice = ui->labelRangeNotice;
    // Until the layout has placed it, its width is none the window gives.
    if (!notice->testAttribute(Qt::WA_Resized))
        return;
    // A label counts its least height into the height it needs for a width:
    // the last one set goes first.
    notice->setMinimumHeight(0);
    notice->setMinimumHeight(notice->text().isEmpty() ? 0 : notice->heightForWidth(notice->width()));
}

bool MainWindow::SelectionChangeable(const QList<int> &rows) const
{
    for (const int row : rows) {
        if (m_model->isMissing(row))
            continue;
        const BaseDeviceController *controller =
            m_manager->GetDevice(static_cast<DeviceTypes>(m_model->record(row).deviceType));
        if (controller && controller->canAssignAddress())
            return true;
    }
    return false;
}

QList<BaseDeviceInfo> MainWindow::SelectedRecords() const
{
    QList<BaseDeviceInfo> records;
    for (const int row : SelectedRows())
        records.append(m_model->record(row));
    return records;
}

QList<BaseDeviceInfo> MainWindow::SelectedDevices() const
{
    QList<BaseDeviceInfo> records;
    for (const int row : SelectedRows()) {
        if (!m_model->isMissing(row))
            records.append(m_model->record(row));
    }
    return records;
}

QStringList MainWindow::AddressesOf(const QList<BaseDeviceInfo> &records)
{
    QStringList addresses;
    for (const BaseDeviceInfo &record : records)
        addresses.append(record.ipAddress);
    return addresses;
}

QList<int> MainWindow::SelectedRows() const
{
    QList<int> rows;
    const QModelIndexList selected = ui->treeResults->selectionModel()->selectedRows();
    rows.reserve(selected.size());
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

BaseDeviceInfo MainWindow::SelectedRecord() const
{
    const QList<int> rows = SelectedRows();
    return rows.size() == 1 && !m_model->isMissing(rows.first()) ? m_model->record(rows.first()) : BaseDeviceInfo();
}
