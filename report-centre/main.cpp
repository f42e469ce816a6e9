#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QStringLiteral("Reporteador"),
                             QStringLiteral("Reporteador: en construcción."));
    return 0;
}
