// The main menu's keys in the engine's own panels and alerts, which run a modal loop of their own.
#include "EngineShellTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using namespace shell_test;

// Runs `action` on the application's modal window as soon as one is shown.
void whenModalOpens(std::function<void(QWidget&)> action) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !QTest::qWaitForWindowExposed(modal, 0)) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        // The keys go to the active window, as the user's would; other tests share the X server.
        makeActiveWindow(modal);
        action(*modal);
    });
    poll->start();
}

TEST(EngineShellMainMenu, CtrlWInAFilePanelClosesTheStudioAndPasteReachesItsNameField) {
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    delegate->openStudio(false);
    ASSERT_TRUE(pumpUntil([&] { return delegate->isStudioRunning() && !fakeStudioLines().empty(); }));

    QString pasted;
    bool studioEnded = false;
    whenModalOpens([&](QWidget& panel) {
        auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QApplication::clipboard()->setText(QStringLiteral("pasted-name.png"));
        name->setFocus();
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        pasted = name->text();
        QTest::keyClick(name, Qt::Key_W, Qt::ControlModifier);
        studioEnded = pumpUntil([&] { return !delegate->isStudioRunning(); });
        QTest::keyClick(&panel, Qt::Key_Escape);
    });
    EXPECT_FALSE(chooseInPanel([&](FilePanelChosen answer) {
        delegate->presentFilePanel({"Choose a file", true, false, {}}, std::move(answer));
    }));
    EXPECT_EQ(pasted, QStringLiteral("pasted-name.png"));
    EXPECT_TRUE(studioEnded);
    EXPECT_EQ(fakeStudioLines().back(), "terminated");
    delegate->performQuitCleanup();
}

TEST(EngineShellMainMenu, CtrlQInAThemePackAlertQuits) {
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_FALSE(delegate->desktopPictures().didCleanlyRestoreOnQuit());

    // The alert runs no loop of its own: it is up when the call returns.
    delegate->presentCartridgeAlert("The theme pack can't be installed", "It is damaged.");
    QPointer<QMessageBox> alert = trayOf(*delegate).cartridgeAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert.data()));
    makeActiveWindow(alert.data());
    QTest::keyClick(alert.data(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] { return delegate->desktopPictures().didCleanlyRestoreOnQuit(); }));
    if (alert) {
        alert->close();
    }
}

} // namespace
