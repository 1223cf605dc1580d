#include "app/CommandLine.h"
#include "ui/DeferredIconEngine.h"
#include "ui/MainWindow.h"
#include "services/Logger.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Any argument is a command for scripts; without one the window opens.
    if (argc > 1)
        return CommandLine::run(argc, argv);

#if QT_VERSION_MAJOR < 6
    // Laptops run their screens at 150 or 200 %. Unless told, Qt 5 draws at
    // 100 % with fonts grown to the screen's size, and the dialogs cut their
    // texts. Scaled, the button images are drawn from their larger sizes.
    // Qt 6 always does both and has deprecated the attributes.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
#ifdef Q_OS_WIN
    // Windows' scale is the user's choice, 125 or 150 % as much as 200 %:
    // taken as it stands. Elsewhere Qt derives it from the screen's
    // measured size, and rounds it to whole steps (a screen of 100 dots per
    // inch stays at 100 %).
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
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
