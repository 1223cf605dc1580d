#include "app/CommandLine.h"
#include "services/Logger.h"
#include "ui/DeferredIconEngine.h"
#include "ui/MainWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Any argument is a command for scripts; without one the window opens.
    if (argc > 1)
        return CommandLine::run(argc, argv);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostrel Engineering"));
    QApplication::setApplicationName(QStringLiteral("Skerrow"));
    QApplication::setWindowIcon(DeferredIconEngine::icon(QStringLiteral(":/branding/res/Logo.ico")));
    // After the names, which the log file's folder derives from, and before
    // the window, whose engine already logs while it is built.
    Logger::init();

    MainWindow window;
    window.show();
    const int exitCode = QApplication::exec();
    return exitCode;
}
