#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QStringLiteral("Conexion"),
                             QStringLiteral("Conexion: en construcción."));
    return 0;
}
