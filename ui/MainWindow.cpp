#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include "ui/ResultItem.h"

#include "families/newprotocol/NewProtocolController.h"
#include "families/oldprotocol/OldProtocolController.h"
#include "families/ostreldevs/OstrelDevsController.h"
#include "families/torvane/TorvaneController.h"

#include "app/Settings.h"
#include "engine/DeviceManager.h"
#include "model/DeviceTypes.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QTimeLine>
#include <QUrl>

namespace {
const char *const geometryKey = "MainWindow/geometry";
const char *const stateKey = "MainWindow/state";
const char *const headerStateKey = "TreeWidget/headerState";
} // namespace

MainWindow::MainWindow(QWidget *parent, int searchDurationMs)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(windowTitle() + QStringLiteral(" ver. ") + QStringLiteral(SKERROW_VERSION));

    ui->pushSearch->setEnabled(true);
    ui->pushStop->setEnabled(false);
    ui->progressBar->hide();
    ui->pushWeb->hide();

    m_manager = new DeviceManager(nullptr, searchDurationMs);

    // The bar runs as long as the manager's search time-out.
    m_timeLine = new QTimeLine(m_manager->searchDuration(), this);
    m_timeLine->setFrameRange(0, 100);
    connect(m_timeLine, &QTimeLine::frameChanged, ui->progressBar, &QProgressBar::setValue);

    // All four exist before the first is registered; registration order is the
    // order in which the manager relays searches and looks up a family.
    auto *oldProtocol = new OldProtocolController();
    auto *newProtocol = new NewProtocolController();
    auto *torvane = new TorvaneController();
    auto *ostrelDevs = new OstrelDevsController();
    m_manager->AddDevice(oldProtocol);
    m_manager->AddDevice(newProtocol);
    m_manager->AddDevice(torvane);
    m_manager->AddDevice(ostrelDevs);

    ui->treeResults->header()->setSectionResizeMode(QHeaderView::Interactive);

    SetConnections();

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
    QSettings *settings = Settings::instance();
    settings->setValue(QLatin1String(geometryKey), saveGeometry());
    settings->setValue(QLatin1String(stateKey), saveState(0));
    settings->setValue(QLatin1String(headerStateKey), ui->treeResults->header()->saveState());

    delete m_timeLine;
    m_timeLine = nullptr;
    delete m_manager;
    m_manager = nullptr;
    // The list outlives the form object until the base destructor deletes it;
    // a selection change it signals while it goes must not reach a handler
    // that reads the form.
    disconnect(ui->treeResults, nullptr, this, nullptr);
    delete ui;
    ui = nullptr;
}

void MainWindow::SetConnections()
{
    connect(m_manager, &DeviceManager::dataReady, this, &MainWindow::InsertResultToTable);
    connect(m_manager, &DeviceManager::searchEnded, this, &MainWindow::ShowIdle);
    connect(ui->pushSearch, &QPushButton::clicked, this, &MainWindow::StartSearch);
    connect(ui->pushStop, &QPushButton::clicked, this, &MainWindow::StopSearch);
    connect(ui->pushSetup, &QPushButton::clicked, this, [this] { m_manager->SetupDev(this, SelectedRecord()); });
    connect(ui->treeResults, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        if (item)
            m_manager->SetupDev(this, RecordOf(item));
    });
    connect(ui->pushWeb, &QPushButton::clicked, this, &MainWindow::OpenWebPage);
    connect(ui->treeResults, &QTreeWidget::itemSelectionChanged, this, &MainWindow::UpdateWebButton);
    connect(ui->treeResults, &QTreeWidget::customContextMenuRequested, this, &MainWindow::ShowContextMenu);
}

void MainWindow::StartSearch()
{
    ui->progressBar->show();
    ui->treeResults->clear();
    ui->pushSearch->setEnabled(false);
    ui->pushStop->setEnabled(true);
    m_timeLine->start();
    m_manager->StartAll();
}

void MainWindow::StopSearch()
{
    m_manager->StopAll();
    ShowIdle();
}

// The manager has already stopped the workers when it reports the end.
void MainWindow::ShowIdle()
{
    ui->pushSearch->setEnabled(true);
    ui->pushStop->setEnabled(false);
    ui->progressBar->hide();
    m_timeLine->stop();
}

void MainWindow::InsertResultToTable(BaseDeviceInfo info)
{
    // Filled in before it joins the list, which then takes one insertion
    // instead of an insertion and six changes of a listed row.
    auto *item = new ResultItem();
    item->setData(0, Qt::UserRole, QVariant::fromValue(info));
    item->setText(0, info.ipAddress);
    item->setText(1, info.name);
    item->setText(2, info.serialNumber);
    item->setText(3, info.firmwareVersion);
    item->setText(4, info.macAddress);
    ui->treeResults->addTopLevelItem(item);
}

void MainWindow::ShowContextMenu(const QPoint &pos)
{
    const QTreeWidgetItem *item = ui->treeResults->itemAt(pos);
    if (!item)
        return;
    // A copy of the row's record: the row itself is not touched again once the
    // menu's own event loop runs.
    const BaseDeviceInfo record = RecordOf(item);

    QPointer<QMenu> menu = new QMenu(this);
    QAction *copyAddress = menu->addAction(tr("Copy IP Address"));
    connect(copyAddress, &QAction::triggered, menu, [record] {
        QGuiApplication::clipboard()->setText(record.ipAddress, QClipboard::Clipboard);
    });
    menu->exec(ui->treeResults->viewport()->mapToGlobal(pos));
    // Null when the window, and the menu with it, went while the menu was open.
    delete menu;
}

void MainWindow::OpenWebPage()
{
    const QString address = QStringLiteral("http://%1/").arg(SelectedRecord().ipAddress);
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void MainWindow::UpdateWebButton()
{
    if (ui->treeResults->selectedItems().isEmpty()) {
        ui->pushWeb->hide();
        return;
    }
    ui->pushWeb->setVisible(SelectedRecord().deviceType == OstrelDevs);
}

BaseDeviceInfo MainWindow::SelectedRecord() const
{
    const QList<QTreeWidgetItem *> selected = ui->treeResults->selectedItems();
    if (selected.isEmpty())
        return BaseDeviceInfo();
    return RecordOf(selected.first());
}

BaseDeviceInfo MainWindow::RecordOf(const QTreeWidgetItem *item)
{
    return item->data(0, Qt::UserRole).value<BaseDeviceInfo>();
}
