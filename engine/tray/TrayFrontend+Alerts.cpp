#include "engine/tray/TrayFrontend.h"

#include "platform/QtText.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

// The alerts and the open panels.

void TrayFrontend::presentFilePanel(const FilePanelRequest& request, FilePanelChosen chosen) {
    if (shownFilePanel_) {
        shownFilePanel_->raise();
        shownFilePanel_->activateWindow();
        return;
    }
    FilePanelRequest asked = request;
    asked.folder = lastPanelFolder_;
    QPointer<TrayFrontend> self(this);
    auto answer = [self, chosen = std::move(chosen)](std::vector<std::filesystem::path> items) {
        if (!self) {
            return;
        }
        if (!items.empty()) {
            self->lastPanelFolder_ = items.front().parent_path();
        }
        if (chosen) {
            chosen(std::move(items));
        }
    };
    if (filePanelPresenter_) {
        std::optional<std::filesystem::path> item = filePanelPresenter_(asked);
        answer(item ? std::vector<std::filesystem::path>{*item} : std::vector<std::filesystem::path>{});
        return;
    }
    shownFilePanel_ =
        ::openFilePanel(asked, std::move(answer), [this](QWidget& panel) { attachMainMenuKeys(panel); });
}

void TrayFrontend::presentCartridgeAlert(const std::string& message, const std::string& informative,
                                         const std::string& details) {
    if (cartridgeAlertPresenter_) {
        cartridgeAlertPresenter_(message, informative);
        return;
    }
    if (!hasWidgets()) {
        return;
    }
    QMessageBox* box = cartridgeAlert_;
    if (!box) {
        // No parent and no modality: the tray, its menus and the stages go on answering while it shows,
        // and it stays above the studio's window, which may come up after it.
        box = new QMessageBox;
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Ok);
        box->setWindowModality(Qt::NonModal);
        // A top-level window rather than a dialog: a dialog without a parent is made transient for the
        // program's hidden leader window, which puts it in the stack of windows that are not shown.
        box->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowStaysOnTopHint);
        box->setAttribute(Qt::WA_DeleteOnClose);
        attachMainMenuKeys(*box);
        cartridgeAlert_ = box;
    }
    box->setWindowTitle(QString::fromStdString(message));
    box->setText(QString::fromStdString(message));
    box->setInformativeText(QString::fromStdString(informative));
    box->setDetailedText(QString::fromStdString(details));
    box->show();
    box->raise();
    box->activateWindow();
}

bool TrayFrontend::showsCartridgeAlert() const {
    return !cartridgeAlert_.isNull();
}

void TrayFrontend::showUpdateCheckAnswer(const UpdateCheckAnswer& answer) {
    if (!hasWidgets()) {
        return;
    }
    if (updateAnswerAlert_) {
        updateAnswerAlert_->setText(platform::qtString(answer.text));
        updateAnswerAlert_->raise();
        updateAnswerAlert_->activateWindow();
        return;
    }
    auto* alert = new QMessageBox(answer.failed ? QMessageBox::Warning : QMessageBox::Information,
                                  QStringLiteral("Nimbrel"), platform::qtString(answer.text));
    alert->addButton(platform::qtString(answer.okButton), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    attachMainMenuKeys(*alert);
    updateAnswerAlert_ = alert;
    alert->open();
}

void TrayFrontend::offerUpdateDownload(const UpdateOffer& offer) {
    if (!hasWidgets()) {
        return;
    }
    if (updateOfferAlert_) {
        updateOfferAlert_->raise();
        updateOfferAlert_->activateWindow();
        return;
    }
    auto* alert =
        new QMessageBox(QMessageBox::Information, QStringLiteral("Nimbrel"), platform::qtString(offer.text));
    alert->setInformativeText(platform::qtString(offer.informative));
    attachMainMenuKeys(*alert);
    QPushButton* download =
        alert->addButton(platform::qtString(offer.downloadButton), QMessageBox::AcceptRole);
    alert->addButton(platform::qtString(offer.laterButton), QMessageBox::RejectRole);
    alert->setDefaultButton(download);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    const QUrl page = offer.page;
    QObject::connect(alert, &QMessageBox::buttonClicked, alert, [download, page](QAbstractButton* button) {
        if (button == download) {
            QDesktopServices::openUrl(page);
        }
    });
    updateOfferAlert_ = alert;
    alert->open();
}
