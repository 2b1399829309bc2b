#include "studio/StudioHelperAppDelegate.h"

#include "platform/FileDialogFormats.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

// The desktop's own dialogs and file manager for the studio.

namespace {

std::vector<std::filesystem::path> runFileDialog(const OpenPanelRequest& request) {
    QFileDialog dialog(nullptr, QString::fromStdString(request.title));
    dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    platform::useLanguageFormats(dialog);
    if (!request.extensions.empty()) {
        QStringList patterns;
        for (const std::string& extension : request.extensions) {
            patterns << QStringLiteral("*.") + QString::fromStdString(extension);
        }
        const QString joined = patterns.join(QLatin1Char(' '));
        dialog.setNameFilter(request.filterName.empty()
                                 ? joined
                                 : QString::fromStdString(request.filterName) + QStringLiteral(" (") +
                                       joined + QLatin1Char(')'));
    }
    if (request.allowsFolders) {
        // Folders can be picked as well as files: the dialog then takes whatever is selected.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    std::vector<std::filesystem::path> chosen;
    for (const QString& file : dialog.selectedFiles()) {
        chosen.emplace_back(file.toStdString());
    }
    return chosen;
}

} // namespace

StudioEnvironment StudioEnvironment::desktop(std::shared_ptr<platform::NotificationCenter> notifications,
                                             std::function<void(bool)> exitProcess) {
    StudioEnvironment environment;
    environment.notifications = std::move(notifications);
    environment.exitProcess = std::move(exitProcess);
    environment.runOpenPanel = runFileDialog;
    environment.showAlert = [](const std::string& title, const std::string& message) {
        // The title is the box's bold first line; the window's own title is the product's name, which a
        // title bar does not cut short.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Nimbrel"), QString::fromStdString(title),
                        QMessageBox::Ok);
        box.setInformativeText(QString::fromStdString(message));
        box.exec();
    };
    environment.openFolder = [](const std::filesystem::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    return environment;
}
