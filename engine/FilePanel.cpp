#include "engine/FilePanel.h"

#include "platform/FileDialogFormats.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

// A file dialog that also takes the folder that is selected (or open) when the user accepts, for
// panels where files and folders may both be chosen.
class FileOrFolderDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && QFileInfo(chosen.front()).isDir()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

std::optional<std::filesystem::path> runOpenPanel(const FilePanelRequest& request,
                                                  const std::function<void(QWidget&)>& prepare) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        (!request.canChooseFiles && !request.canChooseDirectories)) {
        return std::nullopt;
    }
    const bool either = request.canChooseFiles && request.canChooseDirectories;
    std::unique_ptr<QFileDialog> dialog =
        either ? std::make_unique<FileOrFolderDialog>() : std::make_unique<QFileDialog>();
    dialog->setWindowTitle(QString::fromStdString(request.title));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::ApplicationModal);
    platform::useLanguageFormats(*dialog);
    if (either) {
        // The dialog's own folder choice can't take files; ours takes both.
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog->setFileMode(request.canChooseFiles ? QFileDialog::ExistingFile : QFileDialog::Directory);
    }
    if (!request.namePatterns.empty()) {
        QStringList patterns;
        for (const std::string& pattern : request.namePatterns) {
            patterns << QString::fromStdString(pattern);
        }
        const QString joined = patterns.join(QLatin1Char(' '));
        dialog->setNameFilter(request.filterName.empty()
                                  ? joined
                                  : QString::fromStdString(request.filterName) + QStringLiteral(" (") +
                                        joined + QLatin1Char(')'));
    }
    const QString folder = QFile::decodeName(request.folder.c_str());
    dialog->setDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath());
    if (prepare) {
        prepare(*dialog);
    }
    dialog->raise();
    dialog->activateWindow();
    if (dialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(QFile::encodeName(chosen.front()).toStdString());
}
