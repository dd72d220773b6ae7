#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DAZARO"));
    QApplication::setApplicationName(QStringLiteral("DAZARO Rodiri Duver & Automated Audio Broadcasting"));
    QApplication::setApplicationVersion(QStringLiteral("4.1.1"));
    QLabel window(QApplication::applicationName());
    window.show();
    return app.exec();
}
