// Program entry: the libraries' process-wide state, the application object, the main
// window, and the message loop until the main window closes or the program is told to end.
#include <QApplication>
#include <QWidget>

#include "app/FrmTrevask.h"
#include "mbind/UDllMan.h"
#include "toolkit/Application.h"

int main(int argc, char** argv)
{
    UDllMan::Inicializar();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trevask"));
    // SIGTERM and SIGHUP end the program as "&Fechar o Morvid" does, so the port is closed
    // and the M servers ended. While the window is being created, a signal ends the modal
    // box open then, and the window is closed once it exists.
    bool closeAtOnce = false;
    Application::CloseOnTerminationSignals([&closeAtOnce] {
        if (FormTrevask != nullptr && !FormTrevask->Creating()) {
            FormTrevask->mmiFecharClick(FormTrevask);
            return;
        }
        closeAtOnce = true;
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    TFormTrevask window;
    window.show();
    if (closeAtOnce)
        window.mmiFecharClick(&window);
    return QApplication::exec();
}
