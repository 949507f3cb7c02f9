/*
 * Creates the Qt application and returns the program run's exit code.
 */
#include "App/TolvarindIPTVApp.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    return TolvarindIPTVApp::run(application);
}
