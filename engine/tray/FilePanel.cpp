#include "engine/tray/FilePanel.h"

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

QFileDialog* openFilePanel(const FilePanelRequest& request, FilePanelChosen chosen,
                           const std::function<void(QWidget&)>& prepare) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        (!request.canChooseFiles && !request.canChooseDirectories)) {
        if (chosen) {
            chosen({});
        }
        return nullptr;
    }
    const bool either = request.canChooseFiles && request.canChooseDirectories && !request.multipleFiles;
    QFileDialog* dialog = either ? new FileOrFolderDialog : new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromStdString(request.title));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::ApplicationModal);
    platform::useLanguageFormats(*dialog);
    if (either) {
        // The dialog's own folder choice can't take files; ours takes both.
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else if (request.multipleFiles) {
        dialog->setFileMode(QFileDialog::ExistingFiles);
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
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        std::vector<std::filesystem::path> items;
        if (result == QDialog::Accepted) {
            for (const QString& item : dialog->selectedFiles()) {
                if (!item.isEmpty()) {
                    items.emplace_back(QFile::encodeName(item).toStdString());
                }
            }
        }
        if (chosen) {
            chosen(std::move(items));
        }
    });
    // Shown, not exec()'d nor open()ed: application-modal as before, without a loop of its own.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}
