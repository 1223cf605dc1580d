#include "DataHome.h"

#include <QCoreApplication>

DataHome::DataHome()
{
    qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel Engineering"));
    QCoreApplication::setApplicationName(QStringLiteral("Skerrow"));
}

bool DataHome::isValid() const
{
    return m_dir.isValid();
}

QString DataHome::path() const
{
    return m_dir.path();
}

QString DataHome::folder() const
{
    return m_dir.path() + QStringLiteral("/Ostrel Engineering/Skerrow");
}
