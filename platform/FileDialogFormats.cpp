#include "platform/FileDialogFormats.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace platform {
namespace {

// The file list's columns, as Qt's file system model orders them.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// Passes the file list through, writing the size and date columns in the default locale.
class LanguageFormatsProxy final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && (index.column() == kSizeColumn || index.column() == kDateColumn)) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                if (index.column() == kDateColumn) {
                    return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
                }
                return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void useLanguageFormats(QFileDialog& dialog) {
    dialog.setProxyModel(new LanguageFormatsProxy(&dialog));
}

} // namespace platform
