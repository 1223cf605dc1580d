#include "app/Logger.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostrel Engineering"));
    QApplication::setApplicationName(QStringLiteral("Skerrow"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/branding/res/Logo.ico")));
    Logger::init();
    return QApplication::exec();
}
