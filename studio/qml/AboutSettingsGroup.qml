import QtQuick
import Nimbrel.Kit
import Nimbrel.Model

// The about rows: the product with its update status and the check button, automatic update
// checks, and crash reports with the logs folder.
//   vm; texts: the active language's texts; appIconAvailable: the badge shows the program's icon
Column {
    id: group
    property StudioViewModel vm
    property var texts: ({})
    property bool appIconAvailable: false

    width: parent ? parent.width : 0

    function text(key) {
        const value = texts[key]
        return value === undefined ? "" : value
    }

    MacFormRow {
        id: versionRow
        objectName: "aboutVersionRow"
        Item {
            width: versionRow.availableWidth
            implicitHeight: Math.max(badge.height, productTexts.implicitHeight, checkButton.height)
            StudioBrandIconBadge {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                size: 34
                cornerRadius: 8
                hasIcon: group.appIconAvailable
            }
            Column {
                id: productTexts
                x: badge.width + 11
                width: Math.max(0, parent.width - x - checkButton.width - 16)
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    objectName: "productName"
                    width: parent.width
                    text: qsTr("Nimbrel")
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: "white"
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "updateStatusText"
                    width: parent.width
                    text: group.vm.updateStatusText
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 12
                    color: StudioColors.textMuted
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            MacGlassButton {
                id: checkButton
                objectName: "checkUpdatesButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                title: group.text("settings.checkUpdatesButton")
                onClicked: group.vm.requestCheckUpdatesNow()
            }
        }
    }
    MacInsetDivider {}
    SettingsFormRow {
        objectName: "autoUpdateCheckRow"
        title: group.text("settings.autoCheckUpdatesLabel")
        control: ModelBoundSwitch {
            objectName: "autoUpdateCheckSwitch"
            label: group.text("settings.autoCheckUpdatesLabel")
            modelValue: group.vm.automaticUpdateChecks
            onRequested: on => group.vm.requestSetAutomaticUpdateChecks(on)
        }
    }
    MacInsetDivider {}
    SettingsFormRow {
        objectName: "crashReportsRow"
        title: group.text("settings.crashReportTitle")
        subtitle: group.text("settings.crashReportSubtitle")
        control: Row {
            spacing: 10
            MacGlassButton {
                objectName: "logsFolderButton"
                anchors.verticalCenter: parent.verticalCenter
                title: group.text("settings.logsFolderButton")
                onClicked: group.vm.requestOpenLogsFolder()
            }
            ModelBoundSwitch {
                objectName: "crashReportSwitch"
                anchors.verticalCenter: parent.verticalCenter
                label: group.text("settings.crashReportTitle")
                modelValue: group.vm.crashReportingEnabled
                onRequested: on => group.vm.requestSetCrashReportingEnabled(on)
            }
        }
    }
}
