#include "engine/AppDelegate.h"

#include <QApplication>
#include <QMessageBox>

// Menus and alerts.

void AppDelegate::rebuildThemeLibraryMenu() {}

void AppDelegate::presentCartridgeAlert(const std::string& message, const std::string& informative) {
    if (cartridgeAlertPresenter) {
        cartridgeAlertPresenter(message, informative);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return;
    }
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informative));
    box.exec();
}
