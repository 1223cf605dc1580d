/*
 * Sets the environment and application names from which Qt derives the data folder, then builds
 * the matching paths for tests to compare against.
 */
#include "DataHome.h"

#include <QCoreApplication>
#include <QDir>

DataHome::DataHome()
{
#ifndef Q_OS_WIN
    if (m_dir.isValid())
        qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel Engineering"));
    QCoreApplication::setApplicationName(QStringLiteral("Skerrow"));
}

bool DataHome::isValid() const
{
#ifdef Q_OS_WIN
    return !qEnvironmentVariable("APPDATA").isEmpty();
#else
    return m_dir.isValid();
#endif
}

QString DataHome::path() const
{
#ifdef Q_OS_WIN
    // Forward slashes let the result be joined and compared with Qt's own paths.
    return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
#else
    return m_dir.path();
#endif
}

QString DataHome::folder() const
{
    return path() + QStringLiteral("/Ostrel Engineering/Skerrow");
}
