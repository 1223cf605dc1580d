#include "engine/DeviceManager.h"

#include "engine/BaseDeviceController.h"

#include <QDebug>
#include <QTimer>

#include <memory>

DeviceManager::DeviceManager(QObject *parent, int searchDurationMs)
    : QObject(parent)
    , m_globalTimer(new QTimer(this))
    , m_searchDurationMs(searchDurationMs)
{
    m_globalTimer->setSingleShot(true);
    connect(m_globalTimer, &QTimer::timeout, this, &DeviceManager::onGlobalTimeout);
}

DeviceManager::~DeviceManager()
{
    qDebug() << "Shutdown.";
    // Each controller joins its thread; a worker still holding sockets closes
    // them as it is destroyed there.
    qDeleteAll(m_devices);
    m_devices.clear();
    delete m_globalTimer;
}

void DeviceManager::AddDevice(BaseDeviceController *controller)
{
    if (!controller)
        return;
    connect(controller, &BaseDeviceController::dataReady, this, &DeviceManager::onRecord);
    connect(this, &DeviceManager::startAll, controller, &BaseDeviceController::start);
    connect(this, &DeviceManager::stopAll, controller, &BaseDeviceController::stop);
    m_devices.append(controller);
    controller->CreateThread();
}

void DeviceManager::StartAll()
{
    m_listening = ++m_search;
    qDebug() << "Search started.";
    m_globalTimer->start(m_searchDurationMs);
    Q_EMIT startAll(m_search);
}

void DeviceManager::StopAll()
{
    // A stopped search lists nothing more, also what its workers decoded
    // before they saw the stop.
    m_listening = 0;
    stopWorkers();
}

void DeviceManager::stopWorkers()
{
    qDebug() << "Search stoped.";
    if (m_globalTimer->isActive())
        m_globalTimer->stop();
    Q_EMIT stopAll();
}

void DeviceManager::onRecord(const BaseDeviceInfo &info, quint64 search)
{
    if (search != 0 && search == m_listening)
        Q_EMIT dataReady(info);
}

int DeviceManager::searchDuration() const
{
    return m_searchDurationMs;
}

bool DeviceManager::isSearching() const
{
    return m_globalTimer->isActive();
}

quint64 DeviceManager::currentSearch() const
{
    return m_search;
}

BaseDeviceController *DeviceManager::GetDevice(DeviceTypes type)
{
    return findController(type);
}

BaseDeviceController *DeviceManager::findController(int type) const
{
    for (BaseDeviceController *controller : m_devices) {
        if (controller->DeviceType() == type)
            return controller;
    }
    return nullptr;
}

void DeviceManager::SetupDev(QWidget *parent, BaseDeviceInfo info)
{
    BaseDeviceController *controller = findController(info.deviceType);
    if (!controller)
        return;
    controller->ShowDialog(parent, info);
}

void DeviceManager::onGlobalTimeout()
{
    qDebug() << "Search ended.";
    stopWorkers();
    // The end is reported once every worker has handled its stop: the records
    // a worker decoded before the stop reach every listener before it, and
    // none after it.
    const quint64 search = m_search;
    auto waiting = std::make_shared<int>(m_devices.size());
    const auto ended = [this, search] {
        if (search != m_search)
            return;
        m_listening = 0;
        Q_EMIT searchEnded();
    };
    if (*waiting == 0) {
        ended();
        return;
    }
    for (BaseDeviceController *controller : qAsConst(m_devices)) {
        controller->afterWorker([waiting, ended] {
            if (--*waiting == 0)
                ended();
        });
    }
}
