// A bare Qt program: one empty window of the main window's size, shown until it is ended.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(322, 147);
    window.show();
    return QApplication::exec();
}
