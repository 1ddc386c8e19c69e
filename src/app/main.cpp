/*
 * Hands the process over to AppDelegate::main and returns its exit status.
 */
#include "app/mainwindow/AppDelegate.h"

int main(int argc, char** argv) {
    return tarnel::AppDelegate::main(argc, argv);
}
