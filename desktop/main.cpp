#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QStringLiteral("Arvelo"),
                             QStringLiteral("Arvelo: en construcción."));
    return 0;
}
